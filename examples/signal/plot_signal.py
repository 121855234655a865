#!/usr/bin/python3
"""Draws the signal layer's pictures into docs/: a design's magnitude and phase response beside
SciPy's, and a noisy signal smoothed by savgol_filter and by sosfiltfilt beside SciPy's results.

    /usr/bin/python3 examples/signal/plot_signal.py build/default/examples/zel_signal_plots docs
"""

import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import scipy.signal as sig  # noqa: E402


def main():
    exe, out = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([exe, tmp], check=True)
        resp = np.genfromtxt(f"{tmp}/response.csv", delimiter=",", names=True)
        smooth = np.genfromtxt(f"{tmp}/smoothing.csv", delimiter=",", names=True)

    fs = 1000.0
    sos = sig.butter(8, [45, 55], btype="bandstop", fs=fs, output="sos")
    w, h = sig.sosfreqz(sos, worN=2048, fs=fs)
    fig, (ax1, ax2) = plt.subplots(2, 1, figsize=(8, 6), sharex=True)
    ax1.plot(resp["f_hz"], 20 * np.log10(np.maximum(resp["magnitude"], 1e-12)), lw=2.5,
             label="zel::signal")
    ax1.plot(w, 20 * np.log10(np.maximum(np.abs(h), 1e-12)), "--", lw=1.2, label="SciPy")
    ax1.set_ylabel("magnitude (dB)")
    ax1.set_ylim(-160, 5)
    ax1.set_title("Butterworth band-stop 45-55 Hz at 1 kHz, order 8 (16 poles, 8 sections)")
    ax1.legend()
    ax2.plot(resp["f_hz"], resp["phase_rad"], lw=2.5, label="zel::signal")
    ax2.plot(w, np.angle(h), "--", lw=1.2, label="SciPy")
    ax2.set_ylabel("phase (rad)")
    ax2.set_xlabel("frequency (Hz)")
    ax2.set_xlim(0, 150)
    diff = np.max(np.abs(resp["magnitude"] - np.abs(h)))
    ax2.text(0.02, 0.05, f"largest |H| difference from SciPy: {diff:.1e}", transform=ax2.transAxes)
    fig.tight_layout()
    fig.savefig(f"{out}/signal_response.png", dpi=110)

    x = smooth["noisy"]
    sg = sig.savgol_filter(x, 51, 3)
    ff = sig.sosfiltfilt(sig.butter(4, 20, fs=fs, output="sos"), x)
    fig, ax = plt.subplots(figsize=(9, 4.5))
    t = smooth["t_s"]
    ax.plot(t, x, color="0.75", lw=0.7, label="noisy signal")
    ax.plot(t, smooth["savgol"], lw=2.2, label="zel savgol_filter(51, 3)")
    ax.plot(t, smooth["sosfiltfilt"], lw=2.2, label="zel sosfiltfilt (Butterworth 4, 20 Hz)")
    ax.plot(t, sg, "k--", lw=0.9, label="SciPy (both)")
    ax.plot(t, ff, "k--", lw=0.9)
    ax.set_xlabel("time (s)")
    ax.legend(loc="upper right", fontsize=8)
    d1 = np.max(np.abs(smooth["savgol"] - sg))
    d2 = np.max(np.abs(smooth["sosfiltfilt"] - ff))
    ax.set_title(f"largest difference from SciPy: savgol {d1:.1e}, sosfiltfilt {d2:.1e}")
    fig.tight_layout()
    fig.savefig(f"{out}/signal_smoothing.png", dpi=110)
    print(f"|H| {diff:.3g}  savgol {d1:.3g}  sosfiltfilt {d2:.3g}")


if __name__ == "__main__":
    main()
