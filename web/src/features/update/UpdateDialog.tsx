import { AlertCircle, Download, Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/Button';
import { DialogFrame, DialogTitle } from '@/components/Dialog';
import { mergeClassNames } from '@/platform/classNames';
import type { UpdateInfo, UpdateProgress, UpdateStatus } from '@/stores/update';
import { formatBytes } from './formatBytes';

export interface UpdateDialogProps {
  open: boolean;
  updateInfo: UpdateInfo | null;
  status: UpdateStatus;
  progress: UpdateProgress;
  errorMessage: string | null;
  onStartUpdate: () => void;
  onSkip: () => void;
  onRemindLater: () => void;
  onClose: () => void;
  onRetry: () => void;
}

function Header({ gradient, icon, title, version }: { gradient: string; icon: React.ReactNode; title: string; version?: string }) {
  return (
    <div className={mergeClassNames('flex items-center gap-3 rounded-t-xl px-6 py-5 text-white', gradient)}>
      {icon}
      <div>
        <DialogTitle className="text-lg font-semibold">{title}</DialogTitle>
        {version !== undefined && <p className="text-sm opacity-90">v{version}</p>}
      </div>
    </div>
  );
}

export function UpdateDialog(props: UpdateDialogProps) {
  const { t } = useTranslation('settings');
  const { open, updateInfo, status, progress, errorMessage } = props;
  if (!updateInfo) return null;
  const busy = status === 'downloading' || status === 'installing';

  let body: React.ReactNode;
  if (status === 'downloading') {
    body = (
      <>
        <Header
          gradient="bg-gradient-to-r from-blue-500 to-cyan-500"
          icon={<Loader2 className="h-7 w-7 animate-spin" />}
          title={t('update.downloading')}
          version={updateInfo.version}
        />
        <div className="space-y-3 p-6">
          <div className="flex justify-between text-sm text-gray-600 dark:text-gray-300">
            <span>{progress.percent}%</span>
            <span>
              {formatBytes(progress.downloaded)}
              {progress.total ? ` / ${formatBytes(progress.total)}` : ''}
            </span>
          </div>
          <div
            className="h-2 overflow-hidden rounded-full bg-gray-200 dark:bg-slate-700"
            role="progressbar"
            aria-valuenow={progress.percent}
            aria-valuemin={0}
            aria-valuemax={100}
          >
            <div className="h-full bg-blue-500 transition-all" style={{ width: `${progress.percent}%` }} />
          </div>
          <p className="text-sm text-gray-500 dark:text-gray-400">{t('update.downloadingHint')}</p>
        </div>
      </>
    );
  } else if (status === 'installing') {
    body = (
      <>
        <Header
          gradient="bg-gradient-to-r from-purple-500 to-pink-500"
          icon={<Loader2 className="h-7 w-7 animate-spin" />}
          title={t('update.installing')}
          version={updateInfo.version}
        />
        <p className="p-6 text-sm text-gray-500 dark:text-gray-400">{t('update.installingHint')}</p>
      </>
    );
  } else if (status === 'error') {
    body = (
      <>
        <Header gradient="bg-gradient-to-r from-red-500 to-orange-500" icon={<AlertCircle className="h-7 w-7" />} title={t('update.error')} />
        <div className="space-y-4 p-6">
          <div role="alert" className="rounded-md bg-red-50 p-3 text-sm text-red-700 dark:bg-red-900/30 dark:text-red-300">
            {errorMessage || t('update.unknownError')}
          </div>
          <div className="flex gap-2">
            <Button className="flex-1 justify-center" onClick={props.onRetry}>
              {t('update.retry')}
            </Button>
            <Button variant="secondary" className="flex-1 justify-center" onClick={props.onClose}>
              {t('update.close')}
            </Button>
          </div>
        </div>
      </>
    );
  } else {
    body = (
      <>
        <Header
          gradient="bg-gradient-to-r from-blue-500 to-cyan-500"
          icon={<Download className="h-7 w-7" />}
          title={t('update.newVersion')}
          version={updateInfo.version}
        />
        <div className="space-y-4 p-6">
          <div>
            <h3 className="mb-2 text-sm font-medium text-gray-700 dark:text-gray-200">{t('update.releaseNotes')}</h3>
            <div className="max-h-48 overflow-y-auto whitespace-pre-wrap rounded-md bg-gray-50 p-3 text-sm text-gray-600 dark:bg-slate-800 dark:text-gray-300">
              {updateInfo.notes}
            </div>
          </div>
          <Button className="w-full justify-center" onClick={props.onStartUpdate}>
            {t('update.downloadNow')}
          </Button>
          <div className="flex gap-2">
            <Button variant="secondary" className="flex-1 justify-center" onClick={props.onRemindLater}>
              {t('update.remindLater')}
            </Button>
            <Button variant="secondary" className="flex-1 justify-center" onClick={props.onSkip}>
              {t('update.skipVersion')}
            </Button>
          </div>
        </div>
      </>
    );
  }

  return (
    <DialogFrame
      open={open}
      onClose={props.onClose}
      dismissible={!busy}
      showClose={status !== 'error'}
      closeClassName="text-white/80 hover:bg-white/20 hover:text-white dark:hover:bg-white/20"
    >
      {body}
    </DialogFrame>
  );
}
