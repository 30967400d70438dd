// What a signed-in user gets without asking, once the sources are synced: a Google
// News source for the user's country, and for a user who follows nothing yet, the
// product's own profiles. The preset steps run once per user on each device.

import { networkTable, type Network } from '../engine/networks';
import { webGet, webSet } from '../storage/webStorage';
import { getSourceAlias, setSourceAlias } from './aliases';
import { linkSettings, type PresetSources } from './linkSettings';
import { detectNewsCountry } from './newsCountry';
import { addSource, type SourceOpsContext } from './operations';
import { sourceIdentity } from './storage';

export const PRESET_ALIAS_MARK_PREFIX = 'rh-preset-alias-v1-';
export const PRESETS_MARK_PREFIX = 'rh-presets-v1-';
export const PRESET_ALIAS = 'RavloHub';

export interface SignInDefaultsDeps {
  /** The browser's preferred languages, then its language. */
  readonly languages: readonly string[];
  /** Arms the how-to tour before the presets are added. */
  readonly arm?: () => void;
  readonly presets?: PresetSources;
}

async function namePreset(ctx: SourceOpsContext, identity: string): Promise<void> {
  setSourceAlias('Facebook', identity, PRESET_ALIAS);
  await ctx.cloud.pushSourceAlias('Facebook', identity, PRESET_ALIAS);
}

export async function applySignInDefaults(ctx: SourceOpsContext, deps: SignInDefaultsDeps): Promise<void> {
  const userId = ctx.userId();
  if (!userId) return;
  // A sign-out or a switch of account while a request runs ends the defaults.
  const sameUser = () => ctx.userId() === userId;
  const presets = deps.presets ?? linkSettings.presets;
  const lists = ctx.store.get().lists;
  const followsOthers = networkTable.some((net) => net.key !== 'googlenews' && lists[net.key].length > 0);

  if (lists.googlenews.length === 0) {
    const code = detectNewsCountry(deps.languages);
    try {
      await addSource(ctx, 'GoogleNews', code, code);
    } catch (error) {
      ctx.log.warn('[RH] Google News auto-add failed:', error);
    }
    if (!sameUser()) return;
  }

  const aliasMark = PRESET_ALIAS_MARK_PREFIX + userId;
  if (webGet(aliasMark) === null) {
    webSet(aliasMark, '1');
    const listed = lists.facebook.find((s) => sourceIdentity(s) === presets.facebook);
    if (listed && getSourceAlias('Facebook', presets.facebook) === undefined) {
      await namePreset(ctx, presets.facebook);
      if (!sameUser()) return;
    }
  }

  const presetsMark = PRESETS_MARK_PREFIX + userId;
  if (webGet(presetsMark) !== null) return;
  webSet(presetsMark, new Date(ctx.now()).toISOString());
  if (followsOthers) return;

  deps.arm?.();
  const order: readonly [Network, string][] = [
    ['Instagram', presets.instagram],
    ['Facebook', presets.facebook],
    ['YouTube', presets.youtube],
  ];
  for (const [network, identifier] of order) {
    try {
      await addSource(ctx, network, identifier, identifier);
      if (network === 'Facebook') await namePreset(ctx, identifier);
    } catch (error) {
      ctx.log.warn(`[RH] RavloHub ${network} preset failed:`, error);
    }
    if (!sameUser()) return;
  }
}
