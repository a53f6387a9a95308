import { apiDelete, apiGet, apiPatch, apiPost } from './client';
import type { CreateSpaceData, Space, UpdateSpaceData } from './types';

export function getSpaces(): Promise<Space[]> {
  return apiGet<Space[]>('/spaces');
}

export function createSpace(data: CreateSpaceData): Promise<Space> {
  return apiPost<Space>('/spaces', { name: data.name, icon: data.icon, color: data.color });
}

export function updateSpace(id: string, data: UpdateSpaceData): Promise<Space> {
  return apiPatch<Space>(`/spaces/${id}`, data);
}

export function deleteSpace(id: string): Promise<void> {
  return apiDelete(`/spaces/${id}`);
}

export function reorderSpaces(ids: string[]): Promise<void> {
  return apiPost<void>('/spaces/reorder', { spaceIds: ids });
}
