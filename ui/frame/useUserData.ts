// Loads a business user's records once per session into the store; an
// operator's session loads nothing and empties the business lists.
import { useEffect, useState } from 'react';
import { dbTrackAppVersion } from '../core/dbProfil';
import { messageOf } from '../core/dbShared';
import { loadNumberingFromProfile } from '../core/numbering';
import { applyMainColour, normalizeMainColour } from './colours';
import { loadUserData, type UserData } from './dataLoad';
import { APP_VERSION } from './identity';
import { useAppStore } from './store';

export type LoadState = { status: 'idle' } | { status: 'loading' } | { status: 'ready' } | { status: 'failed'; message: string };

/** Puts the loaded records into the store and applies the company's colour. */
export function storeUserData(data: UserData): void {
  const s = useAppStore.getState();
  s.setClients(data.clients);
  s.setDevis(data.devis);
  s.setFactures(data.factures);
  s.setChantiers(data.chantiers);
  s.setProduits(data.produits);
  s.setAchats(data.achats);
  if (data.profil) {
    const couleur_principale = normalizeMainColour(data.profil.couleur_principale);
    s.setProfil({ ...data.profil, couleur_principale });
    applyMainColour(couleur_principale);
  } else {
    s.setProfil(null);
  }
}

/**
 * `key` names the session (null without one); the load runs again when it
 * or the operator flag changes.
 */
export function useUserData(key: string | null, isAdmin: boolean): LoadState {
  const [state, setState] = useState<{ for: string; value: LoadState } | null>(null);
  const current = key == null ? 'none' : `${key}:${isAdmin ? 'admin' : 'user'}`;

  useEffect(() => {
    if (key == null) {
      useAppStore.getState().resetBusinessData();
      setState({ for: current, value: { status: 'idle' } });
      return;
    }
    if (isAdmin) {
      useAppStore.getState().resetBusinessData();
      setState({ for: current, value: { status: 'ready' } });
      return;
    }
    let alive = true;
    setState({ for: current, value: { status: 'loading' } });
    void loadNumberingFromProfile();
    loadUserData()
      .then((data) => {
        if (!alive) return;
        storeUserData(data);
        setState({ for: current, value: { status: 'ready' } });
      })
      .catch((e: unknown) => {
        console.error('Erreur chargement DB:', e);
        if (alive) setState({ for: current, value: { status: 'failed', message: messageOf(e) || String(e) } });
      });
    return () => {
      alive = false;
    };
  }, [key, isAdmin, current]);

  // The running version, once per session of a business user.
  useEffect(() => {
    if (key == null || isAdmin) return;
    dbTrackAppVersion(APP_VERSION).catch((e: unknown) => console.warn('Version app non enregistree', e));
  }, [key, isAdmin]);

  // Until the effect has run for this session, the load has not started yet.
  if (state?.for !== current) return key == null ? { status: 'idle' } : { status: 'loading' };
  return state.value;
}
