// Kinds of clients, company identifiers and the delivery address block.
import type { Client } from './records';

export function isBlank(value: unknown): boolean {
  return value == null || String(value).trim() === '';
}

const digitsOf = (text: string | null | undefined) => String(text ?? '').replace(/\D/g, '');

export function isSiren(text: string | null | undefined): boolean {
  return digitsOf(text).length === 9;
}

export function isSiret(text: string | null | undefined): boolean {
  return digitsOf(text).length === 14;
}

type ClientKind = Partial<Pick<Client, 'entreprise' | 'siret' | 'tva_intracommunautaire'>>;

export function isProfessionalClient(client: ClientKind | null | undefined): boolean {
  if (!client) return false;
  return !isBlank(client.entreprise) || !isBlank(client.siret) || !isBlank(client.tva_intracommunautaire);
}

/** Only an existing client can be a private person. */
export function isPrivateClient(client: ClientKind | null | undefined): boolean {
  return client != null && !isProfessionalClient(client);
}

export function deliveryAddressLines(
  client: Partial<Pick<Client, 'adresse_livraison' | 'code_postal_livraison' | 'ville_livraison'>> | null | undefined,
): string[] {
  if (!client) return [];
  const adresse = String(client.adresse_livraison ?? '').trim();
  const cp = String(client.code_postal_livraison ?? '').trim();
  const ville = String(client.ville_livraison ?? '').trim();
  if (adresse === '' && cp === '' && ville === '') return [];
  const town = [cp, ville].filter((s) => s !== '').join(' ');
  return ['Adresse de livraison :', adresse, town].filter((s) => s !== '');
}
