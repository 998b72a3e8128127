import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { BookOpen, Plus } from 'lucide-react';
import type { Ligne, LigneType, Produit, Profil } from '../../core';
import { DocumentTvaSelect } from './DocumentTvaSelect';
import { LibraryPicker } from './LibraryPicker';
import { LignesTable, type RowCallbacks } from './LignesTable';
import {
  applyDocumentTva,
  applyTvaScope,
  defaultTauxTva,
  deleteBlock,
  documentTva,
  duplicateBlock,
  entryFromProduit,
  indexOfId,
  insertAfter,
  moveEntry,
  newEntry,
  replaceEntry,
} from './lineOperations';
import { summarizeLines } from './lineSummary';
import { ReducedVatBox } from './ReducedVatBox';
import { TotalsBox } from './TotalsBox';
import { EDITOR_VARIANTS, type DocumentKind } from './variants';

export interface LignesEditorProps {
  /** Which form holds the editor: the few texts and number rules that differ follow it. */
  kind: DocumentKind;
  lignes: Ligne[];
  /** Receives the new list after every action; nothing is saved until the form saves. */
  onChange: (lignes: Ligne[]) => void;
  profil: Profil | null | undefined;
  produits: readonly Produit[];
  /** The form's notes and general terms, read for the reduced-rate mention. */
  notes?: string | null;
  cgv?: string | null;
  /** Replaces the form's notes ("Ajouter la mention"). */
  onNotesChange?: (notes: string) => void;
  /** Minimum margin rate of the company settings, for the margin colour (quote form). */
  tauxMargeMin?: number;
  /** Extra rows of the totals box, after "TVA" and after "Total TTC". */
  totalsAfterTva?: ReactNode;
  totalsAfterTtc?: ReactNode;
}

const TOOLBAR: { type: LigneType; label: string }[] = [
  { type: 'section', label: 'Section' },
  { type: 'sous_section', label: 'Sous-section' },
  { type: 'ligne', label: 'Ligne prestation' },
  { type: 'texte', label: 'Texte libre' },
];

const toolButton =
  'inline-flex items-center gap-1 rounded-md border border-line bg-surface px-2.5 py-1 text-sm font-medium text-ink hover:border-primary-400 hover:text-primary-700';

/** The editor of a document's lines, shared by the quote and invoice forms. */
export function LignesEditor({
  kind,
  lignes,
  onChange,
  profil,
  produits,
  notes,
  cgv,
  onNotesChange,
  tauxMargeMin,
  totalsAfterTva,
  totalsAfterTtc,
}: LignesEditorProps) {
  const variant = EDITOR_VARIANTS[kind];
  const [pickerOpen, setPickerOpen] = useState(false);
  const defaultRate = defaultTauxTva(profil);

  // Row callbacks stay the same function for the editor's whole life, so that editing one
  // row leaves the others alone; they read the latest list and settings through refs.
  const latest = useRef(lignes);
  const onChangeRef = useRef(onChange);
  const creation = useRef({ tauxTva: defaultRate, withCost: variant.createsCost });
  useLayoutEffect(() => {
    latest.current = lignes;
  }, [lignes]);
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
    creation.current = { tauxTva: defaultRate, withCost: variant.createsCost };
  });

  const commit = useCallback((next: Ligne[]) => {
    latest.current = next;
    onChangeRef.current(next);
  }, []);

  const byId = useCallback(
    (id: string, operation: (list: Ligne[], index: number) => Ligne[]) => {
      const list = latest.current;
      const index = indexOfId(list, id);
      if (index >= 0) commit(operation(list, index));
    },
    [commit],
  );

  const onRowChange = useCallback((ligne: Ligne) => commit(replaceEntry(latest.current, ligne)), [commit]);
  const onDelete = useCallback((id: string) => byId(id, deleteBlock), [byId]);
  const onMove = useCallback((id: string, direction: -1 | 1) => byId(id, (list, i) => moveEntry(list, i, direction)), [byId]);
  const onInsertAfter = useCallback(
    (id: string) => byId(id, (list, i) => insertAfter(list, i, newEntry('ligne', creation.current))),
    [byId],
  );
  const onInsertSousSectionAfter = useCallback(
    (id: string) => byId(id, (list, i) => insertAfter(list, i, newEntry('sous_section', creation.current))),
    [byId],
  );
  const onDuplicate = useCallback((id: string) => byId(id, duplicateBlock), [byId]);
  const onApplyTvaScope = useCallback(
    (id: string, taux: number) => byId(id, (list, i) => applyTvaScope(list, i, taux)),
    [byId],
  );

  const callbacks = useMemo<RowCallbacks>(
    () => ({ onChange: onRowChange, onDelete, onMove, onInsertAfter, onInsertSousSectionAfter, onDuplicate, onApplyTvaScope }),
    [onRowChange, onDelete, onMove, onInsertAfter, onInsertSousSectionAfter, onDuplicate, onApplyTvaScope],
  );

  const append = (entry: Ligne) => commit([...latest.current, entry]);
  const summary = useMemo(() => summarizeLines(lignes), [lignes]);
  const shownTva = documentTva(lignes, defaultRate);

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm font-medium text-muted">Ajouter :</span>
        {TOOLBAR.map((b) => (
          <button key={b.type} type="button" className={toolButton} onClick={() => append(newEntry(b.type, creation.current))}>
            <Plus size={14} />
            {b.label}
          </button>
        ))}
        {produits.length > 0 ? (
          <button type="button" className={toolButton} aria-expanded={pickerOpen} onClick={() => setPickerOpen((o) => !o)}>
            <BookOpen size={14} />
            {variant.libraryButton}
          </button>
        ) : null}
      </div>

      {pickerOpen && produits.length > 0 ? (
        <LibraryPicker
          produits={produits}
          onPick={(p) => {
            append(entryFromProduit(p, variant.createsCost));
            setPickerOpen(false);
          }}
        />
      ) : null}

      <DocumentTvaSelect value={shownTva} onChange={(taux) => commit(applyDocumentTva(latest.current, taux))} />

      {lignes.length === 0 ? (
        <div className="rounded-lg border border-dashed border-line p-8 text-center text-sm text-muted">{variant.emptyList}</div>
      ) : (
        <LignesTable kind={kind} lignes={lignes} membership={summary.membership} callbacks={callbacks} />
      )}

      {summary.hasCountedLine ? (
        <>
          <ReducedVatBox kind={kind} lignes={lignes} notes={notes} cgv={cgv} onNotesChange={onNotesChange} />
          <TotalsBox
            lignes={lignes}
            summary={summary}
            showMargin={variant.showsMargin}
            tauxMargeMin={tauxMargeMin}
            afterTva={totalsAfterTva}
            afterTtc={totalsAfterTtc}
          />
        </>
      ) : null}
    </div>
  );
}
