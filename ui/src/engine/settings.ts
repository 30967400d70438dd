// Settings of the engine that are fixed when the product is built.

export interface EngineSettings {
  /** The identifier of the product's own preset Facebook page, shown as "RavloHub". */
  readonly presetFacebookPage: string;
}

export const engineSettings: EngineSettings = {
  presetFacebookPage: 'ravlohub',
};

/** The fixed name table of feed names: identifier → shown name. */
export function feedNameTable(settings: EngineSettings = engineSettings): ReadonlyMap<string, string> {
  return new Map([[settings.presetFacebookPage, 'RavloHub']]);
}
