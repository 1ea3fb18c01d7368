"""The keyboard stays with the player through the route picker: the first
Space after picking a receiver, and after its password or PIN dialog, pauses
the receiver at once."""

import unittest

from rig.harness import wait_until
from suites.test_receivers import ReceiverTestCase


class KeysAfterPickingTest(ReceiverTestCase):

    def expect_space_pauses(self, double, window, timeout=5):
        """One Space, straight away: the receiver is told to pause."""
        before = len(double.requests_to("POST", "/rate?value=0"))
        self.display.keys("space")
        wait_until(lambda: len(double.requests_to("POST", "/rate?value=0")) > before, timeout=timeout,
                   what="the pause on the receiver")

    def test_space_pauses_the_receiver_right_after_it_is_picked(self):
        # A receiver that takes a moment over each answer: the Space comes
        # while it is still being reached.
        double = self.receiver("Den", delay=1.5)
        helper, window = self.start_playing(time_value=2)
        self.display.activate(window)
        frame = self.frame(helper)
        self.pick(frame, "Den")
        self.expect_space_pauses(double, window, timeout=10)
        wait_until(lambda: self.video(frame).description == "colours.mp4, Paused on Den", timeout=10,
                   what="the window to say so")
        self.close_and_expect_clean_exit(helper, window)

    def test_space_pauses_the_receiver_right_after_its_dialog(self):
        cases = [
            ("password", lambda: self.password_receiver("Study"), "Study", "AirPlay password for Study",
             "open sesame"),
            ("PIN", lambda: self.current_receiver("Loft", pin="2468"), "Loft", "AirPlay PIN for Loft", "2468"),
        ]
        for kind, make, name, title, secret in cases:
            with self.subTest(kind):
                double = make()
                helper, window = self.start_playing(time_value=2)
                self.display.activate(window)
                frame = self.frame(helper)
                mark = self.accessibility_bus.event_mark()
                self.pick(frame, name)
                self.dialog(frame, title)
                self.answer(secret)
                wait_until(lambda: "Playing on " + name in self.announced(mark), timeout=20,
                           what="playing on the receiver")
                self.expect_space_pauses(double, window)
                self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
