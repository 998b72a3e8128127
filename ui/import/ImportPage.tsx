// The import assistant: kind of data, file and columns, check, result.
import { useMemo, useRef, useState } from 'react';
import { DatabaseZap } from 'lucide-react';
import { currentUserId } from '../core';
import { useAppStore } from '../frame/store';
import { ListTitleBar } from '../kit';
import { checkRows, type CheckResult } from './check';
import { CheckStep } from './CheckStep';
import { findDuplicates } from './duplicates';
import { typeInfo, type ImportType } from './fields';
import { FileStep, type LoadedFile } from './FileStep';
import { guessMapping, missingRequired } from './mapping';
import { readImportFile } from './readFile';
import { reloadAfterImport } from './reload';
import { ResultStep } from './ResultStep';
import { runImport, type ImportReport } from './run';
import { StepBar } from './StepBar';
import { TypeStep } from './TypeStep';

type Step = 0 | 1 | 2 | 3;

export default function ImportPage() {
  const [step, setStep] = useState<Step>(0);
  const [type, setType] = useState<ImportType>('clients');
  const [file, setFile] = useState<LoadedFile | null>(null);
  const [mapping, setMapping] = useState<string[]>([]);
  const [check, setCheck] = useState<CheckResult | null>(null);
  const [duplicates, setDuplicates] = useState<ReadonlySet<number>>(new Set());
  const [skipDuplicates, setSkipDuplicates] = useState(true);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState(0);
  const [report, setReport] = useState<ImportReport | null>(null);
  // A second click while the first import runs does nothing.
  const running = useRef(false);
  const reading = useRef(0);

  const info = typeInfo(type);
  const canCheck = useMemo(
    () => !!file && file.parsed.rows.length > 0 && missingRequired(mapping, info.fields).length === 0,
    [file, mapping, info],
  );

  const choose = (t: ImportType) => {
    setType(t);
    setFile(null);
    setMapping([]);
    setCheck(null);
    setReport(null);
    setStep(1);
  };

  const load = async (chosen: File) => {
    const ticket = ++reading.current;
    const parsed = await readImportFile(chosen);
    // Only the last chosen file counts when two are read at once.
    if (ticket !== reading.current) return;
    setFile({ name: chosen.name, parsed });
    setMapping(guessMapping(parsed.headings, info.fields));
    setCheck(null);
  };

  const verify = () => {
    if (!file || !canCheck) return;
    const result = checkRows(file.parsed.rows, mapping, info.fields);
    const books = useAppStore.getState();
    setCheck(result);
    setDuplicates(findDuplicates(type, result.valid, books));
    setSkipDuplicates(true);
    setStep(2);
  };

  const start = async () => {
    if (!check || running.current) return;
    running.current = true;
    let userId: string;
    try {
      userId = await currentUserId();
    } catch {
      // Nobody signed in: nothing to write.
      running.current = false;
      return;
    }
    setImporting(true);
    setProgress(0);
    try {
      const done = await runImport({
        type,
        check,
        userId,
        skip: skipDuplicates ? duplicates : new Set(),
        onProgress: setProgress,
        reload: () => reloadAfterImport(type),
      });
      setReport(done);
      setStep(3);
    } finally {
      running.current = false;
      setImporting(false);
    }
  };

  return (
    <div className="mx-auto max-w-5xl space-y-5">
      <ListTitleBar
        icon={<DatabaseZap size={22} className="text-primary-600" />}
        title={
          <span>
            Assistant d'import
            <span className="mt-0.5 block text-sm font-normal text-muted">
              Migrez vos données depuis n'importe quel logiciel de facturation via CSV ou Excel.
            </span>
          </span>
        }
      />
      <StepBar current={step} />
      <div className="rounded-2xl border border-line bg-surface p-5 shadow-sm">
        {step === 0 ? <TypeStep onChoose={choose} /> : null}
        {step === 1 ? (
          <FileStep
            info={info}
            file={file}
            mapping={mapping}
            canCheck={canCheck}
            onFile={(f) => void load(f)}
            onMap={(i, key) => setMapping((m) => m.map((k, j) => (j === i ? key : k)))}
            onBack={() => setStep(0)}
            onCheck={verify}
          />
        ) : null}
        {step === 2 && check ? (
          <CheckStep
            info={info}
            check={check}
            duplicates={duplicates}
            skipDuplicates={skipDuplicates}
            onSkipDuplicates={setSkipDuplicates}
            importing={importing}
            progress={progress}
            onBack={() => setStep(1)}
            onImport={() => void start()}
          />
        ) : null}
        {step === 3 && report ? <ResultStep info={info} report={report} onRestart={() => setStep(0)} /> : null}
      </div>
    </div>
  );
}
