"""What the helper talks to, played on loopback by the tests: AirPlay
receivers (receiver: the legacy HTTP protocol, with its passwords and
announcements on a private Avahi daemon; hapreceiver: HomeKit-paired, current
receivers) and media servers that misbehave on purpose (faultserver,
hostileserver).

test_*_double.py check the doubles themselves, against senders and vectors
of their own; a failure there points at a double, not at the helper.
"""
