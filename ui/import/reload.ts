// After an import, the lists it changed are read again into the store.
import { dbGetClients, dbGetDevis, dbGetFactures, dbGetProduits } from '../core';
import { useAppStore } from '../frame/store';
import type { ImportType } from './fields';

export async function reloadAfterImport(type: ImportType): Promise<void> {
  const store = useAppStore.getState();
  if (type === 'produits') {
    store.setProduits(await dbGetProduits());
    return;
  }
  // Invoices and quotes may have brought new clients.
  const clients = dbGetClients();
  const documents = type === 'factures' ? dbGetFactures() : type === 'devis' ? dbGetDevis() : null;
  store.setClients(await clients);
  if (type === 'factures') store.setFactures(await (documents as ReturnType<typeof dbGetFactures>));
  if (type === 'devis') store.setDevis(await (documents as ReturnType<typeof dbGetDevis>));
}
