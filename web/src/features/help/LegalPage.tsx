import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, Clock, FileText, Scale, Shield } from 'lucide-react';
import { Button, Dialog } from '@/components';
import { mergeClassNames } from '@/platform/classNames';
import { SettingsCard } from '@/components/settingsParts';
import { legalDocument, type LegalBlock, type LegalDocumentType } from './legalDocuments';

const noteTones = {
  blue: 'bg-blue-50 text-blue-800 dark:bg-blue-950/40 dark:text-blue-300',
  green: 'bg-green-50 text-green-800 dark:bg-green-950/40 dark:text-green-300',
  amber: 'bg-amber-50 text-amber-800 dark:bg-amber-950/40 dark:text-amber-300',
  red: 'bg-red-50 text-red-700 dark:bg-red-950/40 dark:text-red-300',
};

function Block({ block }: { block: LegalBlock }) {
  switch (block.kind) {
    case 'text':
      return <p>{block.text}</p>;
    case 'list':
      return (
        <ul className="list-disc space-y-1 pl-5">
          {block.items.map((item) => (
            <li key={item}>{item}</li>
          ))}
        </ul>
      );
    case 'note':
      return <p className={mergeClassNames('rounded-lg p-3', noteTones[block.tone])}>{block.text}</p>;
    case 'rows':
      return (
        <dl className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1">
          {block.rows.map((row) => (
            <div key={row.label} className="contents">
              <dt className="text-slate-500">{row.label}</dt>
              <dd>
                {row.mail ? (
                  <a className="text-blue-600 hover:underline dark:text-blue-400" href={`mailto:${row.value}`}>
                    {row.value}
                  </a>
                ) : (
                  row.value
                )}
              </dd>
            </div>
          ))}
        </dl>
      );
  }
}

export function LegalDocumentDialog({ open, type, onClose }: { open: boolean; type: LegalDocumentType; onClose: () => void }) {
  const { t, i18n } = useTranslation('settings');
  const [openIds, setOpenIds] = useState<Set<string>>(new Set());
  const sections = legalDocument(type, i18n.language);
  const toggle = (id: string) => {
    const next = new Set(openIds);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setOpenIds(next);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title={t(type === 'privacy' ? 'legal.privacyDialog' : 'legal.termsDialog')}
      closeLabel={t('legal.closeLabel')}
      className="flex max-h-[80vh] max-w-2xl flex-col"
    >
      <div className="mt-4 min-h-0 flex-1 overflow-y-auto pr-1 text-sm text-slate-700 dark:text-slate-300">
        <p className="mb-3 flex items-center gap-1 text-xs text-slate-500">
          <Clock className="h-3.5 w-3.5" aria-hidden />
          {t('legal.lastUpdated')}
        </p>
        <div className="space-y-2">
          {sections.map((section) => {
            const Icon = section.icon;
            const expanded = openIds.has(section.id);
            return (
              <div key={section.id} className="rounded-lg border border-slate-200 dark:border-slate-700">
                <button
                  type="button"
                  aria-expanded={expanded}
                  onClick={() => toggle(section.id)}
                  className="flex w-full items-center gap-3 p-3 text-left font-medium text-slate-900 dark:text-slate-100"
                >
                  <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-blue-50 text-blue-600 dark:bg-blue-950/40 dark:text-blue-300">
                    <Icon className="h-4 w-4" aria-hidden />
                  </span>
                  <span className="flex-1">{section.title}</span>
                  <ChevronDown className={mergeClassNames('h-4 w-4 transition-transform', expanded && 'rotate-180')} aria-hidden />
                </button>
                {expanded && (
                  <div className="space-y-2 px-3 pb-3">
                    {section.content.map((block, i) => (
                      <Block key={i} block={block} />
                    ))}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      </div>
      <Button variant="secondary" className="mt-4 w-full justify-center" onClick={onClose}>
        {t('legal.close')}
      </Button>
    </Dialog>
  );
}

export default function LegalPage() {
  const { t } = useTranslation('settings');
  const [shown, setShown] = useState<LegalDocumentType | null>(null);
  return (
    <SettingsCard title={t('legal.title')} icon={<Scale className="h-5 w-5 text-blue-500" aria-hidden />}>
      <div className="space-y-3">
        <Button variant="secondary" className="w-full" onClick={() => setShown('privacy')}>
          <Shield className="h-4 w-4" aria-hidden />
          {t('legal.privacy')}
        </Button>
        <Button variant="secondary" className="w-full" onClick={() => setShown('terms')}>
          <FileText className="h-4 w-4" aria-hidden />
          {t('legal.terms')}
        </Button>
      </div>
      {shown && <LegalDocumentDialog open type={shown} onClose={() => setShown(null)} />}
    </SettingsCard>
  );
}
