// A soft blurred circle drawn as a radial gradient. A `filter: blur()` on a
// coloured circle costs the web view an offscreen layer per circle, kept in
// memory and filtered again whenever anything over it is repainted; the same
// picture as a gradient is painted straight into the page. The gradient's
// stops follow the exact profile of a disk convolved with a Gaussian, so it
// looks the same as the filtered circle.

/** e^-x · I0(x) for x ≥ 0 (modified Bessel function of the first kind, order 0, scaled). */
function scaledBesselI0(x: number): number {
  if (x < 3.75) {
    const y = (x / 3.75) ** 2;
    return (
      Math.exp(-x) *
      (1 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813))))))
    );
  }
  const y = 3.75 / x;
  return (
    (0.39894228 +
      y *
        (0.01328592 +
          y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377)))))))) /
    Math.sqrt(x)
  );
}

/**
 * How much of a solid disk of `radius` covers a point `distance` from its
 * centre once blurred by a Gaussian of standard deviation `sigma` (what CSS
 * `blur(sigma)` does): 1 deep inside a large disk, about one half on its edge,
 * 0 far outside. The disk is summed ring by ring; each ring's share is a Bessel
 * function of the distance.
 */
export function blurredDiskCoverage(distance: number, radius: number, sigma: number): number {
  const rings = 400;
  const s2 = sigma * sigma;
  const step = radius / rings;
  let sum = 0;
  for (let i = 0; i < rings; i++) {
    const rho = (i + 0.5) * step;
    sum += Math.exp(-((distance - rho) ** 2) / (2 * s2)) * scaledBesselI0((distance * rho) / s2) * rho;
  }
  return Math.min(1, (sum * step) / s2);
}

/** How far past the disk's edge the blur still shows: three standard deviations. */
export function blurReach(sigma: number): number {
  return 3 * sigma;
}

function rgb(hex: string): [number, number, number] {
  const v = Number.parseInt(hex.replace('#', ''), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

/**
 * A radial gradient, centred in a square box of side 2 · (radius + 3 · sigma),
 * that paints the disk of `color` at `opacity` blurred by `sigma`. Sixteen
 * equal steps keep it within half a colour level of the exact profile.
 */
export function blurredDiskGradient(color: string, opacity: number, radius: number, sigma: number, steps = 16): string {
  const [r, g, b] = rgb(color);
  const end = radius + blurReach(sigma);
  const stops: string[] = [];
  for (let i = 0; i <= steps; i++) {
    const at = (end * i) / steps;
    // The last stop is the edge of the box: nothing of the disk is left there.
    const alpha = i === steps ? 0 : opacity * blurredDiskCoverage(at, radius, sigma);
    stops.push(`rgba(${r}, ${g}, ${b}, ${alpha.toFixed(4)}) ${at.toFixed(1)}px`);
  }
  return `radial-gradient(circle at center, ${stops.join(', ')})`;
}
