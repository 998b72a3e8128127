// The printed report, drawn by the server's document engine.
import { callDocumentFunction } from '../../output/documentFunctions';
import { reportFileName, type Scenario } from './model';
import type { Simulation } from './simulate';

export interface Report {
  blob: Blob;
  fileName: string;
}

/** The local calendar date, as the user reads it on the report. */
function today(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export async function genererRapportRentabilite(scenario: Scenario, result: Simulation): Promise<Report> {
  // The figures shown on screen go with the scenario, so that the paper says the same.
  const { computedLines: _lines, tpChecklist: _checklist, ...figures } = result;
  const { data, fileName } = await callDocumentFunction('rentabilite-pdf', { scenario, resultat: figures, genere_le: today() });
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : await data.arrayBuffer();
  return { blob: new Blob([bytes], { type: 'application/pdf' }), fileName: fileName ?? reportFileName(scenario.name) };
}
