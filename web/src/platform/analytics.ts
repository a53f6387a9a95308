import { invoke } from './bridge';

export const AnalyticsEvents = {
  APP_LAUNCHED: 'app_launched',
  THEME_CHANGED: 'theme_changed',
  VIEW_CHANGED: 'view_changed',
  LANGUAGE_CHANGED: 'language_changed',
  BOOKMARK_CREATED: 'bookmark_created',
  FOLDER_CREATED: 'folder_created',
  AI_TITLE_GENERATED: 'ai_title_generated',
  AI_TAG_SUGGESTED: 'ai_tag_suggested',
  FOLDER_DELETED: 'folder_deleted',
  BOOKMARK_DELETED: 'bookmark_deleted',
  BOOKMARK_MOVED: 'bookmark_moved',
  TAG_RENAMED: 'tag_renamed',
  TAG_DELETED: 'tag_deleted',
  SEARCH_PERFORMED: 'search_performed',
  SPACE_SWITCHED: 'space_switched',
  SPACE_CREATED: 'space_created',
  SPACE_UPDATED: 'space_updated',
  SPACE_DELETED: 'space_deleted',
  AI_ORGANIZE_STARTED: 'ai_organize_started',
  AI_ORGANIZE_APPLIED: 'ai_organize_applied',
  BACKUP_CREATED: 'backup_created',
  BACKUP_RESTORED: 'backup_restored',
  BACKUP_DELETED: 'backup_deleted',
  BOOKMARK_IMPORTED: 'bookmark_imported',
  BOOKMARK_EXPORTED: 'bookmark_exported',
  UPDATE_AVAILABLE: 'update_available',
  UPDATE_DOWNLOADED: 'update_downloaded',
  UPDATE_INSTALLED: 'update_installed',
} as const;

export type AnalyticsEventName = (typeof AnalyticsEvents)[keyof typeof AnalyticsEvents];
export type EventProps = Record<string, string | number>;

export const TRACK_EVENT_COMMAND = 'plugin:analytics|track_event';

function inDesktopWindow(): boolean {
  if (typeof window === 'undefined') return false;
  const w = window as unknown as Record<string, unknown>;
  return w.__TESSARAVINE__ !== undefined || w.__TESSARAVINE_INTERNALS__ !== undefined || w.__TESSARAVINE_IPC__ !== undefined;
}

// Fire and forget: never delays or fails the caller. Sent only in the
// desktop window; the application logs the event and keeps it local.
export function trackEvent(name: AnalyticsEventName, props?: EventProps): void {
  if (!inDesktopWindow() || !window.__TESSARAVINE__) {
    console.debug('[Analytics] Skipped outside the desktop app:', name);
    return;
  }
  console.debug('[Analytics] Tracking event:', name, props);
  try {
    const args: Record<string, unknown> = props === undefined ? { name } : { name, props };
    invoke(TRACK_EVENT_COMMAND, args).then(
      () => console.debug('[Analytics] Event sent successfully:', name),
      (error) => console.warn('[Analytics] Tracking failed:', error),
    );
  } catch (error) {
    console.warn('[Analytics] Tracking failed:', error);
  }
}
