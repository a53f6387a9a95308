import { invoke, isDesktop } from '@/platform/bridge';
import type { AppInfo } from './types';

export const DEFAULT_API_PORT = 19528;

let apiBase = `http://127.0.0.1:${DEFAULT_API_PORT}/api`;
let tokenCache = '';

export class ApiError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
  }
}

export const UNAUTHORIZED_MESSAGE = 'API authentication failed. Please refresh the page.';
export const MISSING_TOKEN_MESSAGE = 'API token not found. Please access through the application.';

export function getApiBase(): string {
  return apiBase;
}

export function getAppInfo(): Promise<AppInfo> {
  return invoke<AppInfo>('get_app_info');
}

// The port of the page's own address, or the API's default port.
export function pagePort(): number {
  const port = window.location.port;
  return port ? Number.parseInt(port, 10) : DEFAULT_API_PORT;
}

// Run once before the interface is first drawn; never fails.
export async function initApiBase(): Promise<void> {
  if (isDesktop()) {
    try {
      const info = await getAppInfo();
      apiBase = `http://127.0.0.1:${info.httpPort}/api`;
      console.info('API base initialized:', apiBase);
    } catch (error) {
      console.error('Failed to get app info for API base:', error);
    }
    return;
  }
  apiBase = `http://127.0.0.1:${pagePort()}/api`;
  console.info('API base initialized (browser mode):', apiBase);
}

export async function getApiToken(): Promise<string> {
  if (tokenCache) return tokenCache;
  if (isDesktop()) {
    tokenCache = await invoke<string>('get_api_token');
    return tokenCache;
  }
  const token = window.__TESSARAVINE_API_TOKEN__;
  if (!token) throw new Error(MISSING_TOKEN_MESSAGE);
  tokenCache = token;
  return tokenCache;
}

export type QueryValue = string | number | boolean | null | undefined;

export function buildUrl(path: string, query?: Record<string, QueryValue>): string {
  let url = apiBase + path;
  if (query) {
    const params = new URLSearchParams();
    for (const [key, value] of Object.entries(query)) {
      if (value === null || value === undefined) continue;
      params.append(key, String(value));
    }
    const text = params.toString();
    if (text) url += `?${text}`;
  }
  return url;
}

async function request<T>(method: string, url: string, body?: unknown): Promise<T> {
  const token = await getApiToken();
  const init: RequestInit = {
    method,
    headers: { 'Content-Type': 'application/json', 'X-API-Token': token },
  };
  if (body !== undefined && (method === 'POST' || method === 'PATCH')) init.body = JSON.stringify(body);
  const response = await fetch(url, init);
  if (response.status === 204) return undefined as T;
  if (response.status === 401) throw new ApiError('UNAUTHORIZED', UNAUTHORIZED_MESSAGE);
  const parsed: unknown = await response.json();
  if (!response.ok) {
    const record = (parsed && typeof parsed === 'object' ? parsed : {}) as { code?: unknown; message?: unknown };
    const code = typeof record.code === 'string' && record.code ? record.code : 'UNKNOWN_ERROR';
    const message = typeof record.message === 'string' && record.message ? record.message : 'Unknown error';
    throw new ApiError(code, message);
  }
  return parsed as T;
}

export function apiGet<T>(path: string, query?: Record<string, QueryValue>): Promise<T> {
  return request<T>('GET', buildUrl(path, query));
}

export function apiPost<T>(path: string, body?: unknown): Promise<T> {
  return request<T>('POST', buildUrl(path), body);
}

export function apiPatch<T>(path: string, body?: unknown): Promise<T> {
  return request<T>('PATCH', buildUrl(path), body);
}

export function apiDelete<T = void>(path: string): Promise<T> {
  return request<T>('DELETE', buildUrl(path));
}

// For tests: forget the cached token and base.
export function resetClientForTests(): void {
  tokenCache = '';
  apiBase = `http://127.0.0.1:${DEFAULT_API_PORT}/api`;
}
