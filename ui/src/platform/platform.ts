// The flags of this page, computed once when the module loads (boot step 3).
import { hasBridge } from '../native/bridge';
import { computePlatformFlags, type PlatformFlags } from './flags';

function probe() {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  return {
    bridgePresent: hasBridge(),
    userAgent: nav?.userAgent ?? '',
    maxTouchPoints: typeof nav?.maxTouchPoints === 'number' ? nav.maxTouchPoints : 0,
  };
}

export const platform: Readonly<PlatformFlags> = Object.freeze(computePlatformFlags(probe()));
