// The change set of the user's metadata: the app version and platform, and
// the first ones seen when they were never recorded.

export type UserMetaChanges = Partial<
  Record<'app_version' | 'platform' | 'first_app_version' | 'first_platform', string>
>;

export function userMetaChanges(
  stored: Record<string, unknown> | null | undefined,
  appVersion: string,
  platform: string,
): UserMetaChanges {
  const meta = stored ?? {};
  const changes: UserMetaChanges = {};
  if (meta.app_version !== appVersion) changes.app_version = appVersion;
  if (meta.platform !== platform) changes.platform = platform;
  if (meta.first_app_version === undefined || meta.first_app_version === null || meta.first_app_version === '') {
    changes.first_app_version = appVersion;
    changes.first_platform = platform;
  }
  return changes;
}
