"""zel.signal: a Butterworth low-pass streamed block by block, its step response, and
Savitzky-Golay smoothing of the same signal."""

import numpy as np

import zel.signal
from _output import output_dir, pyplot

fs = 1000
design = zel.signal.design_filter("butterworth", "lowpass", 40.0, 4, fs=fs)
print(design)

# A noisy step, filtered in blocks of 64 samples as they arrive.
rng = np.random.default_rng(3)
t = np.arange(400) / fs
step = (t >= 0.05).astype(float)
noisy = step + rng.normal(0, 0.1, t.size)
stream = zel.signal.BlockFilter()
stream.set_lowpass("butterworth", 4, 40.0, fs)
filtered = np.concatenate([stream.apply(block) for block in np.array_split(noisy, 7)])

stream.reset()
response = stream.apply(step)
print(f"step response: overshoot {response.max() - 1:.3f}, settles to {response[-1]:.4f}")

# Savitzky-Golay smoothing with coefficients of SciPy's layout ('conv' for np.convolve).
coeffs = zel.signal.savgol_coeffs(25, 3)
smoothed = np.convolve(noisy, coeffs, mode="same")
print("noise before, after the low-pass, after Savitzky-Golay:",
      [round(float(np.std((v - step)[100:-20])), 3) for v in (noisy, filtered, smoothed)])
assert abs(response[-1] - 1) < 1e-3

# The coefficients as 16-bit integers for a fixed-point target.
print(zel.signal.normalize_coeffs_short(zel.signal.pack_coefficients(*design.ba), 32767))

plt = pyplot()
if plt is not None:
    fig, ax = plt.subplots(figsize=(6, 3.6))
    ax.plot(t * 1000, noisy, color="0.75", lw=0.8, label="noisy step")
    ax.plot(t * 1000, filtered, label="BlockFilter, 7 blocks")
    ax.plot(t * 1000, response, "--", label="step response")
    ax.set_xlabel("time (ms)")
    ax.set_title("Butterworth low-pass, order 4, 40 Hz at 1 kHz")
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(output_dir() / "python_filter_step.png", dpi=100)
    print("wrote python_filter_step.png")
