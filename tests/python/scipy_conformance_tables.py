"""The SciPy tests, by id, that zel is known to fail, with the reason for each.

EXPECTED_FAILURES: deliberate differences (object or Decimal arrays, NaN expected where zel
refuses non-finite data, ill-conditioned 'ba' forms zel refuses, SciPy's message text). A test
listed here that passes fails the run, so that the table stays true.
NOT_YET_SUPPORTED: functions other work is extending (design, special, stats); a test here that
passes is reported in the summary of the run, to be removed from the table.
"""

EXPECTED_FAILURES = {
    'scipy/stats/tests/test_stats.py::TestRegression::test_regress_simple':
        "checks isinstance of SciPy's own LinregressResult class: zel returns its own result, which unpacks, indexes and carries the same fields",
    'scipy/stats/tests/test_stats.py::TestRegression::test_linregress_result_attributes':
        "checks isinstance of SciPy's own LinregressResult class: zel returns its own result, which unpacks, indexes and carries the same fields",
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_bad_size_zi':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_bad_size_zi':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_1_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_1_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_1_IIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_1_FIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_2_IIR_axis_0':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_2_IIR_axis_1':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_2_IIR_axis_0_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_2_IIR_axis_1_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_3_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_3_IIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_3_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_rank_3_FIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_zi_pseudobroadcast':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_scalar_a':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_zi_some_singleton_dims':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_empty_zi':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_short_x_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_short_x_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_do_not_modify_a_b_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterDecimal::test_do_not_modify_a_b_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_1_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_1_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_1_IIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_1_FIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_2_IIR_axis_0':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_2_IIR_axis_1':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_2_IIR_axis_0_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_2_IIR_axis_1_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_3_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_3_IIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_3_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_rank_3_FIR_init_cond':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_zi_pseudobroadcast':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_scalar_a':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_zi_some_singleton_dims':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_empty_zi':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_short_x_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_short_x_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_do_not_modify_a_b_IIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestLinearFilterObject::test_do_not_modify_a_b_FIR':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::test_nonnumeric_dtypes[sosfilt]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::test_nonnumeric_dtypes[lfilter]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_rank1[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_rank2[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_rank3[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_initial_conditions[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_initial_conditions_3d_axis1[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_bad_zi_shape[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_signaltools.py::TestSOSFilt::test_sosfilt_zi[O]':
        'object or Decimal arrays: zel filters in binary floating point only',
    'scipy/signal/tests/test_filter_design.py::TestButtord::test_bandpass':
        "refused ill-conditioned 'ba' form: zel raises where the expanded polynomials lose the response",
    'scipy/signal/tests/test_filter_design.py::TestButtord::test_bandstop':
        "refused ill-conditioned 'ba' form: zel raises where the expanded polynomials lose the response",
    'scipy/signal/tests/test_filter_design.py::TestButtord::test_fs_param':
        "refused ill-conditioned 'ba' form: zel raises where the expanded polynomials lose the response",
    'scipy/signal/tests/test_savitzky_golay.py::test_sg_filter_valid_window_length_3d':
        "matches SciPy's message text",
    'scipy/stats/tests/test_stats.py::TestRegression::test_nan_input':
        'expects NaN for NaN data: zel refuses non-finite data',
    'scipy/stats/tests/test_stats.py::TestRegression::test_identical_x':
        "matches SciPy's message text",
    'scipy/signal/tests/test_signaltools.py::TestDecimate::test_basic_FIR':
        'FIR decimation is not offered: NotImplementedError names the ftype',
    'scipy/signal/tests/test_signaltools.py::TestDecimate::test_auto_n':
        'FIR decimation is not offered: NotImplementedError names the ftype',
    'scipy/signal/tests/test_filter_design.py::TestCheby2::test_fs_param':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestEllip::test_fs_param':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestIIRFilter::test_symmetry':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestZpk2Sos::test_bad_args':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestButtord::test_invalid_input':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestCheb1ord::test_invalid_input':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestCheb2ord::test_invalid_input':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestEllipord::test_invalid_input':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestIIRComb::test_invalid_input':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestIIRDesign::test_exceptions':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestIIRFilter::test_invalid_wn_range':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestIIRFilter::test_wn1_ge_wn0':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestTf2zpk::test_bad_filter':
        "checks SciPy's BadCoefficients class: zel warns zel.signal.BadCoefficients",
    'scipy/signal/tests/test_filter_design.py::TestSos2Zpk::test_fewer_zeros':
        "checks SciPy's BadCoefficients class and its dropped zeros: zel's sos2zpk finds each section's zeros from its own coefficients, so a section of tiny gain keeps them",
    'scipy/signal/tests/test_filter_design.py::TestButtord::test_runtime_warnings':
        "matches SciPy's message text",
    'scipy/signal/tests/test_filter_design.py::TestBessel::test_norm_phase':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestBessel::test_norm_mag':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestBessel::test_norm_delay':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestBessel::test_fs_param':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestButter::test_fs_param':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestCheby1::test_basic':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
    'scipy/signal/tests/test_filter_design.py::TestCheby1::test_fs_param':
        "refused ill-conditioned 'ba' form: the transfer function departs from the factored response",
}

NOT_YET_SUPPORTED = {
}
