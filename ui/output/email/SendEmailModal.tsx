import { useEffect, useRef, useState } from 'react';
import { CheckCircle2, Download, Loader2, Mail, Send, X } from 'lucide-react';
import { getSupabase } from '../../core/backend';
import { fieldInput, fieldLabel, primaryButton, secondaryButton } from '../../kit/styles';
import { sendDocumentEmail } from './emailSend';
import { downloadAndOpenMailProgram, isMailUnavailable } from './mailFallback';
import { defaultSubject, emailBodyMarkup, TITLE_WORDS, type EmailDocumentType } from './emailText';

export interface SendEmailModalProps {
  type: EmailDocumentType;
  numero: string;
  documentId: string;
  senderName: string;
  defaultTo: string;
  defaultBody: string;
  generatePdf: () => Promise<Blob>;
  onSuccess: () => void;
  onClose: () => void;
}

type Pdf = { state: 'generating' } | { state: 'error'; message: string } | { state: 'ready'; blob: Blob };

export function SendEmailModal(props: SendEmailModalProps) {
  const { type, numero, documentId, senderName } = props;
  const [pdf, setPdf] = useState<Pdf>({ state: 'generating' });
  const [to, setTo] = useState(props.defaultTo);
  const [subject, setSubject] = useState(() => defaultSubject(type, numero, senderName));
  const [message, setMessage] = useState(props.defaultBody);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The server sends no mail: the user's own mail program takes over.
  const [ownMailProgram, setOwnMailProgram] = useState(false);
  const [handedOver, setHandedOver] = useState(false);
  const generation = useRef<Promise<Blob> | null>(null);
  const generatePdf = props.generatePdf;

  // Built once per opening, even when the effect is replayed; dropped once closed.
  useEffect(() => {
    let open = true;
    generation.current ??= generatePdf();
    generation.current.then(
      (blob) => open && setPdf({ state: 'ready', blob }),
      (e: unknown) => open && setPdf({ state: 'error', message: e instanceof Error ? e.message : String(e) }),
    );
    return () => {
      open = false;
    };
  }, []);

  const send = async () => {
    const recipient = to.trim();
    if (pdf.state !== 'ready' || recipient === '' || sending) return;
    setSending(true);
    setError(null);
    try {
      await sendDocumentEmail(getSupabase(), pdf.blob, { to: recipient, subject, body: emailBodyMarkup(message), type, numero, senderName, documentId });
      setSent(recipient);
      props.onSuccess();
    } catch (e) {
      setError((e instanceof Error ? e.message : '') || "Erreur inconnue lors de l'envoi.");
      setOwnMailProgram(isMailUnavailable(e));
    } finally {
      setSending(false);
    }
  };

  const handOver = async () => {
    if (pdf.state !== 'ready' || to.trim() === '') return;
    try {
      await downloadAndOpenMailProgram(pdf.blob, `${numero}.pdf`, to, subject, message);
      setHandedOver(true);
    } catch (e) {
      setError((e instanceof Error ? e.message : String(e)) || 'Ouverture de la messagerie impossible.');
    }
  };

  const locked = sent !== null;
  const canSend = pdf.state === 'ready' && !sending && !locked && to.trim() !== '';

  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-slate-900/50 p-4">
      <div role="dialog" aria-modal="true" aria-label="Envoi par email" className="flex max-h-[92vh] w-full max-w-lg flex-col rounded-xl bg-surface shadow-2xl">
        <div className="flex items-center justify-between gap-3 border-b border-line px-5 py-4">
          <div className="flex items-center gap-3">
            <Mail size={20} className="text-primary-600" />
            <div>
              <h2 className="text-lg font-semibold text-ink">Envoi par email</h2>
              <p className="text-sm text-muted">{`${TITLE_WORDS[type]} ${numero}`}</p>
            </div>
          </div>
          <button type="button" title="Fermer" aria-label="Fermer" className="rounded-md p-1 text-muted hover:bg-app hover:text-ink" onClick={props.onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="space-y-3 overflow-y-auto px-5 py-4 text-sm">
          {pdf.state === 'generating' ? (
            <p className="flex items-center gap-2 text-muted">
              <Loader2 size={16} className="animate-spin" /> Génération du PDF en cours…
            </p>
          ) : pdf.state === 'error' ? (
            <p className="text-red-600">{`Erreur PDF : ${pdf.message}`}</p>
          ) : (
            <p className="text-green-600">{`PDF prêt (${Math.round(pdf.blob.size / 1024)} Ko)`}</p>
          )}
          <label className="block">
            <span className={fieldLabel}>
              Destinataire <span className="text-red-600">*</span>
            </span>
            <input type="email" className={fieldInput} placeholder="client@exemple.fr" value={to} disabled={locked} onChange={(e) => setTo(e.target.value)} />
          </label>
          <label className="block">
            <span className={fieldLabel}>Sujet</span>
            <input type="text" className={fieldInput} value={subject} disabled={locked} onChange={(e) => setSubject(e.target.value)} />
          </label>
          <label className="block">
            <span className={fieldLabel}>Message</span>
            <textarea className={fieldInput} rows={6} placeholder="Corps du message…" value={message} disabled={locked} onChange={(e) => setMessage(e.target.value)} />
          </label>
          <p className="text-xs text-muted">Le PDF sera joint automatiquement. L'envoi passe par le service email sécurisé de Brelane.</p>
          {error ? <div className="rounded-lg border border-red-200 bg-red-50 p-3 text-red-700">{error}</div> : null}
          {ownMailProgram && !locked ? (
            <div className="space-y-2 rounded-lg border border-line bg-app p-3">
              <p>Vous pouvez envoyer ce document depuis votre propre messagerie : le PDF est enregistré sur cet appareil, puis un message est préparé avec le destinataire, le sujet et le texte.</p>
              <button type="button" className={secondaryButton} disabled={pdf.state !== 'ready' || to.trim() === ''} onClick={() => void handOver()}>
                <Download size={16} /> Télécharger le PDF et ouvrir ma messagerie
              </button>
              {handedOver ? <p className="text-muted">{`Joignez le fichier ${numero}.pdf à votre message avant de l'envoyer.`}</p> : null}
            </div>
          ) : null}
          {sent ? (
            <div className="flex items-center gap-2 rounded-lg border border-green-200 bg-green-50 p-3 text-green-700">
              <CheckCircle2 size={16} /> {`Email envoyé avec succès à ${sent}.`}
            </div>
          ) : null}
        </div>
        <div className="flex justify-end gap-2 border-t border-line px-5 py-3">
          <button type="button" className={secondaryButton} onClick={props.onClose}>
            {locked ? 'Fermer' : 'Annuler'}
          </button>
          {locked ? null : (
            <button type="button" className={primaryButton} disabled={!canSend} onClick={() => void send()}>
              {sending ? (
                <>
                  <Loader2 size={16} className="animate-spin" /> Envoi…
                </>
              ) : (
                <>
                  <Send size={16} /> Envoyer
                </>
              )}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
