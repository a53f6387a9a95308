import type { TFunction } from 'i18next';
import { errorMessage } from '@/components/dialogParts';

// The app words an organisation's failure in Chinese, with the service's own
// detail after a colon; the page says the same cause in the user's language.
const causes: Array<[prefix: string, key: string]> = [
  ['解析 AI 响应失败', 'organize.error.unreadableReply'],
  ['AI 请求失败', 'organize.error.requestFailed'],
  ['AI 未返回有效内容', 'organize.error.emptyReply'],
];

const MAX_DETAIL = 200;

export function describeOrganizeFailure(err: unknown, t: TFunction<['ai', 'common']>): string {
  const message = errorMessage(err, '');
  if (!message) return t('organize.error.analysisFailed');
  for (const [prefix, key] of causes) {
    if (!message.startsWith(prefix)) continue;
    const detail = message
      .slice(prefix.length)
      .replace(/^[:：]\s*/, '')
      .trim();
    const cut = detail.length > MAX_DETAIL ? `${detail.slice(0, MAX_DETAIL)}…` : detail;
    return t('organize.error.failedBecause', { cause: cut ? `${t(key)} (${cut})` : t(key) });
  }
  return t('organize.error.failedBecause', { cause: message });
}
