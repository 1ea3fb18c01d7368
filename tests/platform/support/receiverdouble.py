"""Runs one receiver double on 127.0.0.1 for the platform tests and answers
questions about what it saw.

    python3 receiverdouble.py '{"double": "hap", "options": {"kind": "appletv", "pin": "2718"}}'
    python3 receiverdouble.py '{"double": "legacy", "options": {"password": "secret"}}'

"hap" is tests/e2e/doubles/hapreceiver.py's HapReceiver (current receivers, and the
legacy PIN receiver with kind "legacy"); "legacy" is tests/e2e/doubles/receiver.py's
ReceiverDouble (plain HTTP, Digest passwords). The first line written is
{"port": ..., "txt": {...}}; then each line read is one command, answered by
one line {"result": ...} (or {"error": "..."}). End of input stops the double.

Commands: {"do": "requests"}, {"do": "events"}, {"do": "sessions"},
{"do": "state"}, {"do": "drop_session"}, {"do": "forget_controllers"},
{"do": "send_event", "path": "/command"}, {"do": "set", "name": ..., "value": ...},
{"do": "flood", "bytes": ...} (hap), {"do": "vanish"}. Bytes become hex strings.
"""

import json
import os
import plistlib
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))

from doubles.hapreceiver import HapReceiver  # noqa: E402
from doubles.receiver import VIDEO_TXT, ReceiverDouble  # noqa: E402


def plain(value):
    """JSON-safe: bytes as hex, tuples and sets as lists, keys as strings."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex()
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple, set)):
        return [plain(item) for item in value]
    if isinstance(value, float) and value != value:
        return None
    if value is None or isinstance(value, (bool, int, float, str)):
        return value
    return str(value)


def request_record(record):
    out = {key: record.get(key) for key in ("method", "path", "protocol", "headers", "encrypted", "status",
                                             "authorized", "verdict", "controller")}
    if "plist" in record:
        out["plist"] = record["plist"]
    elif record.get("body") and record.get("headers", {}).get("content-type", "").endswith("binary-plist"):
        try:
            out["plist"] = plistlib.loads(record["body"])
        except Exception:
            pass
    return out


def handle(double, hap, command):
    action = command.get("do")
    if action == "requests":
        with double.lock:
            return [request_record(record) for record in double.requests]
    if action == "events":
        with double.lock:
            return [{"method": e["method"], "path": e["path"], "cseq": e["cseq"], "status": e["status"],
                     "protocol": e.get("protocol"), "headers": e["headers"], "answered": e["answered"] is not None}
                    for e in double.events]
    if action == "sessions":
        with double.lock:
            return [{"setup": s["setup"], "torn_down": s["torn_down"], "encrypted": s["encrypted"],
                     "timing_replies": list(s.get("timing_replies", []))} for s in double.sessions]
    if action == "state":
        state = {"location": double.location, "rate": double.rate, "position": double.position()}
        if hap:
            with double.lock:
                state.update(pin_shown=double.pin_shown, failed_pins=double.failed_pins, dropped=list(double.dropped),
                             controllers=len(double.controllers))
        else:
            state.update(nonce=double.nonce)
        return state
    if action == "drop_session":
        double.drop_session(command.get("reason", "dropped on demand"))
        return True
    if action == "forget_controllers":
        double.forget_controllers()
        return True
    if action == "flood":
        return double.flood(command["bytes"])
    if action == "send_event":
        record = double.send_event(command.get("method", "POST"), command.get("path", "/command"),
                                   command.get("body"))
        return {"cseq": record["cseq"]}
    if action == "set":
        setattr(double, command["name"], command["value"])
        return True
    if action == "vanish":
        if hap:
            double.stop()
        else:
            double.vanish()
        return True
    raise ValueError("unknown command %r" % action)


def main():
    config = json.loads(sys.argv[1])
    options = config.get("options", {})
    hap = config["double"] == "hap"
    if hap:
        double = HapReceiver(**options).start()
        txt = double.txt()
    else:
        txt = options.pop("txt", VIDEO_TXT)
        double = ReceiverDouble(**options)
    print(json.dumps({"port": double.port, "txt": txt}), flush=True)
    try:
        for line in sys.stdin:
            if not line.strip():
                continue
            try:
                answer = {"result": plain(handle(double, hap, json.loads(line)))}
            except Exception as error:  # the test sees what went wrong
                answer = {"error": "%s: %s" % (type(error).__name__, error)}
            print(json.dumps(answer), flush=True)
    finally:
        if hap:
            double.stop()
        else:
            double.vanish()


if __name__ == "__main__":
    main()
