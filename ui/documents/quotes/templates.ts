// Reusable quote templates, kept in local storage for this machine.
import { newId, nowIso, type Acompte, type Ligne } from '../../core';

export const DEVIS_TEMPLATES_KEY = 'brelane_devis_templates';
export const DEVIS_TEMPLATES_EVENT = 'brelane:devis-templates-updated';
export const MAX_DEVIS_TEMPLATES = 50;

export interface DevisTemplate {
  id: string;
  nom: string;
  titre: string;
  lignes: Ligne[];
  conditions_paiement: string;
  cgv: string;
  notes: string;
  acomptes: Acompte[];
  created_at: string;
}

export function readDevisTemplates(): DevisTemplate[] {
  try {
    const raw = globalThis.localStorage?.getItem(DEVIS_TEMPLATES_KEY);
    if (raw == null) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? (parsed as DevisTemplate[]) : [];
  } catch {
    return [];
  }
}

export function writeDevisTemplates(templates: readonly DevisTemplate[]): void {
  globalThis.localStorage?.setItem(DEVIS_TEMPLATES_KEY, JSON.stringify(templates));
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(DEVIS_TEMPLATES_EVENT));
}

export interface TemplateSource {
  titre: string;
  lignes: Ligne[];
  acomptes: Acompte[];
  conditions_paiement: string;
  cgv: string;
  notes: string;
}

/** Stores a new template first, keeping the 50 newest; returns it. */
export function saveDevisTemplate(nom: string, source: TemplateSource): DevisTemplate {
  const template: DevisTemplate = {
    id: newId(),
    nom: nom.trim(),
    titre: source.titre,
    lignes: source.lignes.map((l) => ({ ...l, id: newId() })),
    acomptes: source.acomptes.map((a) => ({ ...a, id: newId() })),
    conditions_paiement: source.conditions_paiement,
    cgv: source.cgv,
    notes: source.notes,
    created_at: nowIso(),
  };
  writeDevisTemplates([template, ...readDevisTemplates()].slice(0, MAX_DEVIS_TEMPLATES));
  return template;
}

/** The form's fields once a template is loaded into it. */
export function applyDevisTemplate(template: Partial<DevisTemplate>, currentTitre: string): TemplateSource {
  return {
    titre: currentTitre === '' ? (template.titre ?? '') : currentTitre,
    lignes: (template.lignes ?? []).map((l) => {
      const copy: Ligne = { ...l, id: newId() };
      delete copy.source_ligne_id;
      return copy;
    }),
    conditions_paiement: template.conditions_paiement ?? '',
    cgv: template.cgv ?? '',
    notes: template.notes ?? '',
    acomptes: (template.acomptes ?? []).map((a) => ({ ...a, id: newId() })),
  };
}
