import { describe, expect, it } from 'vitest';
import type { Network } from '../engine/networks';
import { findProfileLink, parseProfileLink, type ProfileLinkResult } from './profileLink';

const SHOW = '4rOoJ6Egrf8K2IrywzwOMk';
const ok = (network: Network, identifier: string): ProfileLinkResult => ({ ok: true, network, identifier });
const notProfile: ProfileLinkResult = { ok: false, reason: 'not_profile' };
const unknown: ProfileLinkResult = { ok: false, reason: 'unknown' };
const share: ProfileLinkResult = { ok: false, reason: 'facebook_share' };

describe('parseProfileLink', () => {
  it.each<[string, string, ProfileLinkResult]>([
    // Instagram
    ['instagram name', 'https://www.instagram.com/Some.Name/', ok('Instagram', 'some.name')],
    ['instagram name with more path', 'https://instagram.com/natgeo/reels', ok('Instagram', 'natgeo')],
    ['instagram reel', 'https://www.instagram.com/reel/abc', notProfile],
    ['instagram post', 'https://instagram.com/p/Cx1/', notProfile],
    ['instagram root', 'https://instagram.com/', notProfile],
    ['instagram accounts', 'https://instagram.com/accounts/login/?next=/x', notProfile],
    // YouTube
    ['youtube handle', 'https://www.youtube.com/@SomeChannel/videos', ok('YouTube', 'somechannel')],
    ['youtube mobile handle', 'https://m.youtube.com/@NatGeo', ok('YouTube', 'natgeo')],
    ['youtube channel id', 'https://www.youtube.com/channel/UC123', notProfile],
    ['youtube watch', 'https://youtube.com/watch?v=abc', notProfile],
    ['youtube bare @', 'https://youtube.com/@', notProfile],
    ['youtube short link', 'https://youtu.be/abc', notProfile],
    ['youtube short link with handle', 'https://youtu.be/@SomeChannel', notProfile],
    // Bluesky
    ['bluesky profile', 'https://bsky.app/profile/Name.Example', ok('Bluesky', 'name.example')],
    ['bluesky profile any case', 'https://bsky.app/PROFILE/nasa.bsky.social/', ok('Bluesky', 'nasa.bsky.social')],
    ['bluesky post', 'https://bsky.app/profile/name.example/post/3k', notProfile],
    ['bluesky one segment', 'https://bsky.app/profile', notProfile],
    // TikTok and Threads
    ['tiktok handle', 'https://www.tiktok.com/@Some_User', ok('TikTok', 'some_user')],
    ['tiktok video', 'https://www.tiktok.com/@some_user/video/1', notProfile],
    ['tiktok bare @', 'https://www.tiktok.com/@', notProfile],
    ['tiktok no @', 'https://www.tiktok.com/some_user', notProfile],
    ['threads .net', 'https://www.threads.net/@Zuck', ok('Threads', 'zuck')],
    ['threads .com', 'https://threads.com/@zuck', ok('Threads', 'zuck')],
    ['threads post', 'https://threads.net/@zuck/post/C1', notProfile],
    // Spotify
    ['spotify show', `https://open.spotify.com/show/${SHOW}`, ok('Spotify', SHOW)],
    ['spotify intl show', `https://open.spotify.com/intl-de/show/${SHOW}?si=x`, ok('Spotify', SHOW)],
    ['spotify intl any case', `https://open.spotify.com/INTL-pt/show/${SHOW}`, ok('Spotify', SHOW)],
    ['spotify 21-char id', `https://open.spotify.com/show/${SHOW.slice(1)}`, notProfile],
    ['spotify id with dash', `https://open.spotify.com/show/${SHOW.slice(1)}-`, notProfile],
    ['spotify episode', `https://open.spotify.com/episode/${SHOW}`, notProfile],
    ['spotify Show capital', `https://open.spotify.com/Show/${SHOW}`, notProfile],
    ['spotify other host', `https://spotify.com/show/${SHOW}`, unknown],
    // Pinterest
    ['pinterest name', 'https://www.pinterest.com/Nat_Geo/', ok('Pinterest', 'nat_geo')],
    ['pinterest subdomain', 'https://de.pinterest.com/natgeo', ok('Pinterest', 'natgeo')],
    ['pinterest pin', 'https://pinterest.com/pin/123/', notProfile],
    ['pinterest reserved', 'https://pinterest.com/Ideas', notProfile],
    ['pinterest board', 'https://pinterest.com/natgeo/travel', notProfile],
    ['pinterest dotted', 'https://pinterest.com/nat.geo', notProfile],
    ['pinterest look-alike', 'https://notpinterest.com/natgeo', unknown],
    // Facebook
    ['facebook profile.php', 'https://www.facebook.com/profile.php?id=123&ref=x', ok('Facebook', '123')],
    ['facebook profile.php letters', 'https://facebook.com/profile.php?id=abc', notProfile],
    ['facebook profile.php no id', 'https://facebook.com/profile.php', notProfile],
    ['facebook people', 'https://www.facebook.com/people/Some-Name/100064/', ok('Facebook', '100064')],
    ['facebook pages', 'https://facebook.com/pages/Some-Page/987', ok('Facebook', '987')],
    ['facebook people no id', 'https://facebook.com/people/Some-Name/', notProfile],
    ['facebook groups', 'https://www.facebook.com/groups/x', notProfile],
    ['facebook watch', 'https://facebook.com/watch/?v=1', notProfile],
    ['facebook share', 'https://www.facebook.com/share/1AbC/', share],
    ['facebook share any case', 'https://facebook.com/Share/p/1AbC', share],
    ['facebook page', 'https://m.facebook.com/NatGeo/', ok('Facebook', 'natgeo')],
    ['facebook mobile. prefix', 'https://mobile.facebook.com/natgeo', ok('Facebook', 'natgeo')],
    ['facebook root', 'https://facebook.com', notProfile],
    ['facebook other subdomain', 'https://web.facebook.com/natgeo', unknown],
    ['facebook short domain', 'https://fb.com/natgeo', unknown],
    // Hosts
    ['unknown host', 'https://example.com/natgeo', unknown],
    ['host in capitals', 'HTTPS://WWW.INSTAGRAM.COM/NatGeo', ok('Instagram', 'natgeo')],
    ['only the first prefix goes', 'https://www.m.instagram.com/natgeo', unknown],
    ['port is ignored', 'https://instagram.com:443/natgeo', ok('Instagram', 'natgeo')],
    // Finding the link
    ['no link', 'natgeo', unknown],
    ['scheme alone', 'see https:// here', unknown],
    ['unparsable', 'https://[bad/natgeo', unknown],
    ['inside a sentence', 'Look at https://instagram.com/natgeo. Nice!', ok('Instagram', 'natgeo')],
    ['in brackets', '(see https://www.youtube.com/@NatGeo)', ok('YouTube', 'natgeo')],
    ['quoted', `"https://instagram.com/natgeo!?"'`, ok('Instagram', 'natgeo')],
    ['first link wins', 'https://example.com and https://instagram.com/natgeo', unknown],
  ])('%s', (_name, text, expected) => {
    expect(parseProfileLink(text)).toEqual(expected);
  });

  it.each([
    ['encoded slash', 'https://instagram.com/a%2Fb'],
    ['encoded query mark', 'https://www.youtube.com/@a%3Fb'],
    ['encoded backslash', 'https://bsky.app/profile/a%5Cb'],
    ['encoded control', 'https://facebook.com/a%00b'],
    ['dots inside a segment', 'https://instagram.com/a..b'],
    ['broken escape', 'https://instagram.com/a%zz'],
  ])('a segment whose decoded text is no plain name is not a profile: %s', (_name, text) => {
    expect(parseProfileLink(text)).toEqual(notProfile);
  });

  it('reads hosts from its settings argument', () => {
    const hosts = {
      instagram: 'insta.test', youtube: 'yt.test', youtubeShort: 'y.test', bluesky: 'bs.test', tiktok: 'tt.test',
      threads: ['th.test'], spotify: 'sp.test', pinterest: 'pi.test', facebook: 'fb.test',
    };
    expect(parseProfileLink('https://www.insta.test/NatGeo', hosts)).toEqual(ok('Instagram', 'natgeo'));
    expect(parseProfileLink('https://instagram.com/natgeo', hosts)).toEqual(unknown);
  });
});

describe('findProfileLink', () => {
  it.each<[string, string | null]>([
    ['x https://a.test/b), y', 'https://a.test/b'],
    ['HTTP://A.TEST/x]!', 'HTTP://A.TEST/x'],
    ['https://a.test/?q=1', 'https://a.test/?q=1'],
    ['no link here', null],
    ['https:// alone', null],
  ])('%s', (text, expected) => {
    expect(findProfileLink(text)).toBe(expected);
  });
});
