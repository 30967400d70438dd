// Settings of the profile-link reader and the add inputs, fixed when the product is
// built: the public host names the link rules recognise, the product's own preset
// profiles and the example names shown in the add inputs.

import type { Network } from '../engine/networks';

export interface LinkHosts {
  readonly instagram: string;
  readonly youtube: string;
  /** The video network's short-link domain. */
  readonly youtubeShort: string;
  readonly bluesky: string;
  readonly tiktok: string;
  /** The text network's two domains. */
  readonly threads: readonly string[];
  /** Host of the podcast network's show pages. */
  readonly spotify: string;
  readonly pinterest: string;
  readonly facebook: string;
}

export interface PresetSources {
  readonly instagram: string;
  readonly facebook: string;
  readonly youtube: string;
}

export interface LinkSettings {
  readonly hosts: LinkHosts;
  readonly presets: PresetSources;
  /** Example names shown inside the add inputs' placeholders and hints. */
  readonly examples: Readonly<Partial<Record<Network, string>>>;
}

export const linkSettings: LinkSettings = {
  hosts: {
    instagram: 'instagram.com',
    youtube: 'youtube.com',
    youtubeShort: 'youtu.be',
    bluesky: 'bsky.app',
    tiktok: 'tiktok.com',
    threads: ['threads.net', 'threads.com'],
    spotify: 'open.spotify.com',
    pinterest: 'pinterest.com',
    facebook: 'facebook.com',
  },
  presets: {
    instagram: 'ravlohub',
    facebook: 'ravlohub',
    youtube: 'ravlohub',
  },
  examples: {
    Facebook: 'natgeo',
    Instagram: 'natgeo',
    YouTube: 'NatGeo',
    Bluesky: 'nasa.bsky.social',
    Threads: 'natgeo',
    // The form of a show-page address rather than a name: the Spotify input takes links.
    Spotify: 'open.spotify.com/show/…',
  },
};
