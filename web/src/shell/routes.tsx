import { Navigate, Route, Routes } from 'react-router';
import BookmarksPage from '@/features/bookmarks/BookmarksPage';
import AiPage from '@/features/ai/AiPage';
import OrganizePage from '@/features/ai-organize/OrganizePage';
import TagsSettingsPage from '@/features/ai-settings/TagsSettingsPage';
import SummarySettingsPage from '@/features/ai-settings/SummarySettingsPage';
import FolderSettingsPage from '@/features/ai-settings/FolderSettingsPage';
import TitleSettingsPage from '@/features/ai-settings/TitleSettingsPage';
import CleanupPage from '@/features/cleanup/CleanupPage';
import SettingsLayout from '@/features/settings/SettingsLayout';
import LanguagePage from '@/features/settings/LanguagePage';
import BrowserAccessPage from '@/features/settings/BrowserAccessPage';
import StartupPage from '@/features/settings/StartupPage';
import AiProviderPage from '@/features/ai-provider/AiProviderPage';
import BackupPage from '@/features/backup/BackupPage';
import ImportPage from '@/features/import-export/ImportPage';
import ExportPage from '@/features/import-export/ExportPage';
import LegalPage from '@/features/help/LegalPage';
import SupportPage from '@/features/help/SupportPage';
import HelpPage from '@/features/help/HelpPage';
import AboutPage from '@/features/help/AboutPage';

// The main area's screens; an address that matches none leaves it empty.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<BookmarksPage />} />
      <Route path="/ai" element={<AiPage />} />
      <Route path="/ai/organize" element={<OrganizePage />} />
      <Route path="/ai/tags" element={<TagsSettingsPage />} />
      <Route path="/ai/summary" element={<SummarySettingsPage />} />
      <Route path="/ai/folder" element={<FolderSettingsPage />} />
      <Route path="/ai/title" element={<TitleSettingsPage />} />
      <Route path="/ai/cleanup" element={<CleanupPage />} />
      <Route path="/settings" element={<SettingsLayout />}>
        <Route index element={<Navigate to="browser" replace />} />
        <Route path="language" element={<LanguagePage />} />
        <Route path="browser" element={<BrowserAccessPage />} />
        <Route path="startup" element={<StartupPage />} />
        <Route path="ai" element={<AiProviderPage />} />
        <Route path="backup" element={<BackupPage />} />
        <Route path="import" element={<ImportPage />} />
        <Route path="export" element={<ExportPage />} />
        <Route path="legal" element={<LegalPage />} />
        <Route path="support" element={<SupportPage />} />
        <Route path="help" element={<HelpPage />} />
        <Route path="about" element={<AboutPage />} />
      </Route>
      <Route path="*" element={null} />
    </Routes>
  );
}
