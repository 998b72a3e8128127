import { afterEach, describe, expect, it } from 'vitest';
import type { Ligne } from '../../core';
import {
  DEVIS_TEMPLATES_EVENT,
  DEVIS_TEMPLATES_KEY,
  applyDevisTemplate,
  readDevisTemplates,
  saveDevisTemplate,
} from './templates';

const source = {
  titre: 'Ravalement',
  lignes: [{ id: 'l1', type: 'ligne', description: 'Enduit', source_ligne_id: 'x' } as Ligne],
  acomptes: [{ id: 'a1', label: 'Acompte', pourcentage: 30, montant_ttc: 300, statut: 'en_attente' as const }],
  conditions_paiement: '30 jours',
  cgv: 'CGV',
  notes: 'Note',
};

afterEach(() => localStorage.clear());

describe('quote templates', () => {
  it('reads an empty list when the entry is missing, unreadable or not an array', () => {
    expect(readDevisTemplates()).toEqual([]);
    localStorage.setItem(DEVIS_TEMPLATES_KEY, '{oops');
    expect(readDevisTemplates()).toEqual([]);
    localStorage.setItem(DEVIS_TEMPLATES_KEY, '{"a":1}');
    expect(readDevisTemplates()).toEqual([]);
  });

  it('keeps the 50 newest, newest first, and announces each write', () => {
    const target = new EventTarget();
    (globalThis as { window?: unknown }).window = target;
    let events = 0;
    target.addEventListener(DEVIS_TEMPLATES_EVENT, () => events++);
    try {
      for (let i = 1; i <= 51; i++) saveDevisTemplate(`  Modele ${i} `, source);
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
    const stored = readDevisTemplates();
    expect(events).toBe(51);
    expect(stored).toHaveLength(50);
    expect(stored[0]!.nom).toBe('Modele 51');
    expect(stored[49]!.nom).toBe('Modele 2');
    expect(stored[0]!.lignes[0]!.id).not.toBe('l1');
    expect(stored[0]!.acomptes[0]!.id).not.toBe('a1');
  });

  it('loading keeps a filled title and replaces lines, terms, notes and deposits with fresh copies', () => {
    const t = saveDevisTemplate('Modele', source);
    const kept = applyDevisTemplate(t, 'Mon objet');
    expect(kept.titre).toBe('Mon objet');
    expect(kept.lignes[0]).toMatchObject({ description: 'Enduit' });
    expect(kept.lignes[0]!.id).not.toBe(t.lignes[0]!.id);
    expect(kept.lignes[0]!.source_ligne_id).toBeUndefined();
    expect(kept.acomptes[0]!.id).not.toBe(t.acomptes[0]!.id);
    expect([kept.conditions_paiement, kept.cgv, kept.notes]).toEqual(['30 jours', 'CGV', 'Note']);
    expect(applyDevisTemplate({ nom: 'vide', titre: 'T' }, '')).toMatchObject({ titre: 'T', lignes: [], acomptes: [], notes: '', cgv: '' });
  });
});
