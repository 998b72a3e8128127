import { memo } from 'react';
import { Mail, MapPin, Pencil, Phone, Trash2 } from 'lucide-react';
import { formatEuro, type Client } from '../../core';
import { displayName, initials, type ClientFigures } from './clientRules';

export interface ClientCardProps {
  client: Client;
  figures: ClientFigures;
  selected: boolean;
  onOpen: (id: string) => void;
  onEdit: (client: Client) => void;
  onDelete: (client: Client) => void;
}

export function Avatar({ client, large = false }: { client: Client; large?: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={`flex shrink-0 items-center justify-center rounded-full bg-primary-100 font-semibold text-primary-800 ${large ? 'h-12 w-12 text-lg' : 'h-10 w-10'}`}
    >
      {initials(client)}
    </span>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0">
      <div className="text-xs text-muted">{label}</div>
      <div className="truncate text-sm font-semibold text-ink">{value}</div>
    </div>
  );
}

// Memoised: typing in the search field redraws only the cards whose data changed.
export const ClientCard = memo(function ClientCard({ client, figures, selected, onOpen, onEdit, onDelete }: ClientCardProps) {
  const name = displayName(client);
  return (
    <article
      data-client-id={client.id}
      aria-label={name}
      className={`group relative flex h-full cursor-pointer flex-col gap-2 rounded-xl border bg-surface p-4 shadow-sm hover:shadow-md ${
        selected ? 'border-primary-500 ring-2 ring-primary-200' : 'border-line'
      }`}
      onClick={() => onOpen(client.id)}
    >
      <div className="flex items-start gap-3">
        <Avatar client={client} />
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold text-ink">{name}</div>
          {client.entreprise ? <div className="truncate text-xs text-muted">{client.entreprise}</div> : null}
        </div>
        <div className="flex gap-1 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
          <button
            type="button"
            aria-label="Modifier"
            title="Modifier"
            className="rounded-md p-1.5 text-muted hover:bg-app hover:text-ink"
            onClick={(e) => {
              e.stopPropagation();
              onEdit(client);
            }}
          >
            <Pencil size={15} />
          </button>
          <button
            type="button"
            aria-label="Supprimer"
            title="Supprimer"
            className="rounded-md p-1.5 text-muted hover:bg-red-50 hover:text-red-700"
            onClick={(e) => {
              e.stopPropagation();
              onDelete(client);
            }}
          >
            <Trash2 size={15} />
          </button>
        </div>
      </div>
      <div className="min-h-0 flex-1 space-y-0.5 text-xs text-muted">
        {client.email ? (
          <div className="flex items-center gap-1.5 truncate">
            <Mail size={12} className="shrink-0" />
            <span className="truncate">{client.email}</span>
          </div>
        ) : null}
        {client.telephone ? (
          <div className="flex items-center gap-1.5">
            <Phone size={12} className="shrink-0" />
            {client.telephone}
          </div>
        ) : null}
        {client.ville ? (
          <div className="flex items-center gap-1.5 truncate">
            <MapPin size={12} className="shrink-0" />
            <span className="truncate">{`${client.code_postal ?? ''} ${client.ville}`.trim()}</span>
          </div>
        ) : null}
      </div>
      <div className="grid grid-cols-3 gap-2 border-t border-line pt-2">
        <Figure label="Devis" value={String(figures.nbDevis)} />
        <Figure label="Fact." value={String(figures.nbFactures)} />
        <Figure label="CA" value={formatEuro(figures.caEncaisse)} />
      </div>
      <button
        type="button"
        className="absolute right-4 top-14 text-xs font-medium text-primary-700 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100"
        onClick={(e) => {
          e.stopPropagation();
          onOpen(client.id);
        }}
      >
        Voir le détail
      </button>
    </article>
  );
});
