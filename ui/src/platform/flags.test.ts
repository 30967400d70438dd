import { describe, expect, it } from 'vitest';
import { computePlatformFlags, metadataPlatform } from './flags';

const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126 Mobile';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15';

describe('platform flags', () => {
  it('only isDesktop on a desktop with the bridge', () => {
    for (const ua of [MAC, LINUX]) {
      expect(computePlatformFlags({ bridgePresent: true, userAgent: ua, maxTouchPoints: 0 })).toEqual({
        isDesktop: true,
        isAndroid: false,
        isIos: false,
        isMobile: false,
      });
    }
  });
  it('all false without the bridge', () => {
    expect(computePlatformFlags({ bridgePresent: false, userAgent: ANDROID, maxTouchPoints: 5 })).toEqual({
      isDesktop: false,
      isAndroid: false,
      isIos: false,
      isMobile: false,
    });
  });
  it('Android and iPhone', () => {
    expect(computePlatformFlags({ bridgePresent: true, userAgent: ANDROID, maxTouchPoints: 5 })).toEqual({
      isDesktop: false,
      isAndroid: true,
      isIos: false,
      isMobile: true,
    });
    expect(computePlatformFlags({ bridgePresent: true, userAgent: IPHONE, maxTouchPoints: 5 })).toEqual({
      isDesktop: false,
      isAndroid: false,
      isIos: true,
      isMobile: true,
    });
  });
  it('an iPad reporting a Macintosh user agent with touch points is iOS', () => {
    expect(computePlatformFlags({ bridgePresent: true, userAgent: MAC, maxTouchPoints: 5 })).toEqual({
      isDesktop: false,
      isAndroid: false,
      isIos: true,
      isMobile: true,
    });
    expect(computePlatformFlags({ bridgePresent: true, userAgent: MAC, maxTouchPoints: 1 }).isDesktop).toBe(true);
  });
  it('names the platform for the user metadata', () => {
    expect(metadataPlatform(ANDROID)).toBe('android');
    expect(metadataPlatform(IPHONE)).toBe('ios');
    expect(metadataPlatform(MAC)).toBe('other');
  });
});
