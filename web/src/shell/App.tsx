import { useEffect } from 'react';
import { Toaster } from 'sonner';
import { TooltipProvider } from '@/components/Tooltip';
import OnboardingPage from '@/features/onboarding/OnboardingPage';
import SpaceDialogs from '@/features/spaces/SpaceDialogs';
import { UpdateDialog } from '@/features/update/UpdateDialog';
import { useStartupUpdateCheck } from '@/stores/updater';
import { AnalyticsEvents, trackEvent } from '@/platform/analytics';
import { useSettingsStore } from '@/stores/settings';
import { AppHeader } from './AppHeader';
import { listenNativeHostEvent } from './nativeHost';
import { AppRoutes } from './routes';
import { Sidebar } from './Sidebar';
import { useLanguage } from './useLanguage';
import { useRestoreNotice } from './useRestoreNotice';
import { useTabRefresh } from './useTabRefresh';
import { resolveTheme, useTheme } from './useTheme';

let launchReported = false;

function Toasts() {
  const theme = useSettingsStore((s) => s.theme);
  return <Toaster position="top-center" theme={resolveTheme(theme)} toastOptions={{ classNames: { toast: 'dark:!bg-gray-800 dark:!text-white' } }} />;
}

export function App() {
  useTheme();
  useLanguage();
  const updater = useStartupUpdateCheck();
  const onboarded = useSettingsStore((s) => s.hasCompletedOnboarding);
  useTabRefresh();

  useEffect(() => {
    if (launchReported) return;
    launchReported = true;
    trackEvent(AnalyticsEvents.APP_LAUNCHED);
  }, []);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    listenNativeHostEvent((payload) => {
      console.info('Native Host event:', payload);
      if (payload?.type === 'bookmark_added') useSettingsStore.getState().triggerBookmarkRefresh();
    }).then(
      (stop) => {
        if (gone) stop();
        else unlisten = stop;
      },
      () => undefined,
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  if (!onboarded) {
    return (
      <TooltipProvider>
        <OnboardingPage />
        <Toasts />
      </TooltipProvider>
    );
  }

  return <Shell updater={updater} />;
}

// The window once onboarding is done.
function Shell({ updater }: { updater: ReturnType<typeof useStartupUpdateCheck> }) {
  useRestoreNotice();
  return (
    <TooltipProvider>
      <div className="flex h-screen flex-col bg-white text-gray-900 dark:bg-slate-950 dark:text-gray-100">
        <AppHeader />
        <div className="flex min-h-0 flex-1">
          <Sidebar />
          <main className="min-w-0 flex-1 overflow-auto">
            <AppRoutes />
          </main>
        </div>
      </div>
      <SpaceDialogs />
      <UpdateDialog
        open={updater.showUpdateModal}
        updateInfo={updater.updateInfo}
        status={updater.status}
        progress={updater.progress}
        errorMessage={updater.errorMessage}
        onStartUpdate={() => void updater.startDownloadAndInstall()}
        onSkip={updater.skipVersion}
        onRemindLater={updater.remindLater}
        onClose={updater.closeModal}
        onRetry={() => void updater.retry()}
      />
      <Toasts />
    </TooltipProvider>
  );
}
