import { apiGet, apiPatch, apiPost } from './client';
import type { Bookmark, Tag, TagCountResponse, TagWithCount } from './types';

export function getAllTags(spaceId: string | null): Promise<TagWithCount[]> {
  return apiGet<TagWithCount[]>('/bookmarks/tags', { space_id: spaceId });
}

export function getBookmarksByTag(spaceId: string | null, tag: string): Promise<Bookmark[]> {
  return apiGet<Bookmark[]>('/bookmarks/by-tag', { space_id: spaceId, tag });
}

export function renameTag(spaceId: string | null, oldName: string, newName: string): Promise<TagCountResponse> {
  return apiPost<TagCountResponse>('/bookmarks/tags/rename', { spaceId, oldName, newName });
}

export function deleteTag(spaceId: string | null, name: string): Promise<TagCountResponse> {
  return apiPost<TagCountResponse>('/bookmarks/tags/delete', { spaceId, name });
}

export function updateTag(spaceId: string | null, tagId: string, data: { name?: string; color?: string | null }): Promise<Tag> {
  return apiPatch<Tag>(`/bookmarks/tags/${tagId}`, { ...data, spaceId });
}
