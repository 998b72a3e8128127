// A page whose content comes later: its title alone.
export function PendingPage({ title }: { title: string }) {
  return (
    <section>
      <h2 className="text-2xl font-semibold text-ink">{title}</h2>
    </section>
  );
}
