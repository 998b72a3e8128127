// Sending a document by e-mail and reading the sending log.
export * from './emailText';
export * from './emailSend';
export { EmailLogNotice, useEmailLog } from './useEmailLog';
export { SendEmailModal, type SendEmailModalProps } from './SendEmailModal';
export { isMailUnavailable, mailtoLink } from './mailFallback';
