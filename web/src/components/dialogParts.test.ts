import { describe, expect, it } from 'vitest';
import { ApiError } from '@/api';
import { errorMessage } from '@/components/dialogParts';

describe('errorMessage', () => {
  it.each([
    ['an API error', new ApiError('VALIDATION_ERROR', '标签名称已存在'), '标签名称已存在'],
    ['a command error record', { code: 'DATABASE_ERROR', message: 'disk full' }, 'disk full'],
    ['a lost connection', new TypeError('Failed to fetch'), 'fallback'],
    ['an error without a message', { code: 'UNKNOWN_ERROR', message: '' }, 'fallback'],
    ['nothing', undefined, 'fallback'],
  ])('%s', (_name, err, expected) => {
    expect(errorMessage(err, 'fallback')).toBe(expected);
  });
});
