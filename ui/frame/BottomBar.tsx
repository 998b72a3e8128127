// The bottom bar of narrow screens, in place of the side bar.
import type { ComponentType } from 'react';
import { NavLink } from 'react-router';
import { FileCheck2, FileText, LayoutDashboard, MoreHorizontal, Settings, Users, type LucideProps } from 'lucide-react';
import { BOTTOM_ENTRIES } from './routes';

const ICONS: ComponentType<LucideProps>[] = [LayoutDashboard, Users, FileText, FileCheck2, Settings, MoreHorizontal];

export function BottomBar() {
  return (
    <nav
      data-testid="bottom-bar"
      aria-label="Navigation"
      className="fixed inset-x-0 bottom-0 z-30 grid grid-cols-6 border-t border-line bg-surface md:hidden"
    >
      {BOTTOM_ENTRIES.map((e, i) => {
        const Icon = ICONS[i] ?? FileText;
        return (
          <NavLink
            key={e.label}
            to={e.to}
            className={({ isActive }) =>
              `flex flex-col items-center gap-0.5 py-2 text-[11px] font-medium ${isActive ? 'text-primary-500' : 'text-muted'}`
            }
          >
            <Icon className="h-5 w-5" aria-hidden="true" />
            {e.label}
          </NavLink>
        );
      })}
    </nav>
  );
}
