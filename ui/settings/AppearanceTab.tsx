import { useEffect, useState } from 'react';
import { Check } from 'lucide-react';
import { PALETTES } from '../frame/colours';
import { fieldInput, fieldLabel } from '../kit/styles';
import { Card } from './fields';
import { colourFromHex, colourWithChannel, hexOfColour, rgbOfHex } from './rules';

const SWATCH_SHADES = ['100', '300', '500', '700', '900'] as const;
const CHANNELS = ['Rouge', 'Vert', 'Bleu'] as const;

/** "Apparence": every change is applied at once by the page; saving keeps it in the profile. */
export function AppearanceTab({ value, onColour }: { value: string; onColour: (value: string) => void }) {
  const hex = hexOfColour(value);
  const rgb = rgbOfHex(hex);
  const [hexText, setHexText] = useState(hex);
  useEffect(() => setHexText(hex), [hex]);

  return (
    <Card title="Couleur principale" subtitle="Cette couleur s'applique à toute l'interface et à vos PDFs (devis, factures).">
      <div className="flex flex-wrap items-end gap-4">
        <div>
          <span className={fieldLabel}>Couleur personnalisée</span>
          <input
            type="color"
            aria-label="Couleur personnalisée"
            className="h-10 w-16 cursor-pointer rounded border border-line bg-surface"
            value={hex}
            onChange={(e) => {
              const v = colourFromHex(e.target.value);
              if (v) onColour(v);
            }}
          />
        </div>
        <div>
          <label className={fieldLabel} htmlFor="couleur-hex">
            Hex
          </label>
          <input
            id="couleur-hex"
            className={`${fieldInput} w-28 font-mono`}
            value={hexText}
            onChange={(e) => {
              setHexText(e.target.value);
              const v = colourFromHex(e.target.value);
              if (v) onColour(v);
            }}
            onBlur={() => setHexText(hex)}
          />
        </div>
        {CHANNELS.map((name, i) => (
          <div key={name}>
            <label className={fieldLabel} htmlFor={`couleur-${name}`}>
              {name}
            </label>
            <input
              id={`couleur-${name}`}
              type="number"
              min={0}
              max={255}
              step={1}
              className={`${fieldInput} w-20`}
              value={rgb[i]}
              onChange={(e) => {
                const v = colourWithChannel(value, i as 0 | 1 | 2, e.target.value);
                if (v) onColour(v);
              }}
            />
          </div>
        ))}
      </div>

      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {PALETTES.map((p) => {
          const chosen = p.id === value;
          return (
            <button
              key={p.id}
              type="button"
              aria-pressed={chosen}
              className={`flex items-center gap-3 rounded-lg border p-2 text-left ${chosen ? 'border-primary-500 ring-2 ring-primary-200' : 'border-line hover:bg-app'}`}
              onClick={() => onColour(p.id)}
            >
              <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full" style={{ backgroundColor: p.shades['500'] }}>
                {chosen ? <Check size={16} className="text-white" /> : null}
              </span>
              <span className="min-w-0">
                <span className="flex gap-0.5">
                  {SWATCH_SHADES.map((s) => (
                    <span key={s} className="h-2 w-3 rounded-sm" style={{ backgroundColor: p.shades[s] }} />
                  ))}
                </span>
                <span className="mt-1 block truncate text-xs text-ink">{p.nom}</span>
              </span>
            </button>
          );
        })}
      </div>

      <div className="space-y-3 rounded-lg border border-line p-4">
        <h4 className="text-sm font-semibold text-ink">Aperçu</h4>
        <div className="flex flex-wrap items-center gap-3">
          <button type="button" className="rounded-lg bg-primary-600 px-4 py-2 text-sm font-semibold text-white">
            Bouton principal
          </button>
          <span className="rounded-full bg-primary-600 px-2 py-0.5 text-xs font-medium text-white">Badge actif</span>
          <span className="rounded-full bg-primary-100 px-2 py-0.5 text-xs font-medium text-primary-700">Badge léger</span>
        </div>
        <div className="h-2 w-full rounded-full bg-primary-100">
          <div className="h-2 w-2/3 rounded-full bg-primary-500" />
        </div>
      </div>
      <p className="text-xs text-muted">Enregistrez avec le bouton « Enregistrer » en haut de la page pour conserver cette couleur dans votre profil.</p>
    </Card>
  );
}
