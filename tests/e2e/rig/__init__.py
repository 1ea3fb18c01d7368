"""What stands in for a desktop and its person in the end-to-end tests: the
harness (the helper as a parent starts it, the media server, X11 with
openbox), the Wayland displays (wayland: sway, weston, kwin, gnome), the
account their clients run as, the accessibility buses and their reader, and
Orca. See docs/e2e-rig.md.

test_rig.py and test_orca_rig.py check the rig itself; a failure there points
at the rig, not at the helper.
"""
