// Platform flags: every desktop-versus-mobile difference of the interface is
// decided by these. Computed once at load.

export interface PlatformFlags {
  isDesktop: boolean;
  isAndroid: boolean;
  isIos: boolean;
  isMobile: boolean;
}

export interface PlatformProbe {
  bridgePresent: boolean;
  userAgent: string;
  maxTouchPoints: number;
}

export function computePlatformFlags(p: PlatformProbe): PlatformFlags {
  if (!p.bridgePresent) return { isDesktop: false, isAndroid: false, isIos: false, isMobile: false };
  const ua = p.userAgent;
  const touchMac = /Macintosh/i.test(ua) && p.maxTouchPoints > 1;
  const isAndroid = /Android/i.test(ua);
  const isIos = /iPhone|iPad|iPod/i.test(ua) || touchMac;
  const isMobile = /Android|iPhone|iPad/i.test(ua) || touchMac;
  return { isDesktop: !isAndroid && !isIos, isAndroid, isIos, isMobile };
}

/** The platform name written to the user's metadata. */
export function metadataPlatform(userAgent: string): 'android' | 'ios' | 'other' {
  if (/Android/i.test(userAgent)) return 'android';
  if (/iPhone|iPad|iPod/i.test(userAgent)) return 'ios';
  return 'other';
}
