"""The end-to-end suites: the helper's behaviour as a parent and a person see
it, one file per area (playback, controls, faults, AirPlay, ...), each run by
CTest once per display as e2e_<area>_<display>.

They import the rig (`from rig.harness import ...`) and the doubles (`from
doubles.receiver import ...`) as packages, so they run from tests/e2e:

    python3 -m unittest -v suites.test_playback
"""
