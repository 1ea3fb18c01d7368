"""A double of current AirPlay receivers, from the receiver's side, on loopback.

It plays what an Apple TV or an AirPlay 2 television does when a sender wants
to show a URL on it:

- HomeKit pairing (HAP) over HTTP on its port: `POST /pair-pin-start` (the
  PIN appears), `POST /pair-setup` for PIN pairing (M1-M6, `X-Apple-HKP: 3`)
  and transient pairing (M1-M4, `X-Apple-HKP: 4`, flags 0x10, password 3939),
  `POST /pair-verify` (M1-M4) against the controllers it has paired with;
- after verify M4 or transient M4, the encrypted control channel on the same
  connection: frames of [u16 LE length <= 1024][ChaCha20-Poly1305 ciphertext]
  [16-byte tag], the length bytes as AAD, a 96-bit nonce of four zero bytes and
  a 64-bit little-endian counter per direction;
- RTSP `SETUP` (binary plist in, `eventPort` and `timingPort` out), an event
  channel on `eventPort` on which the double sends requests of its own and
  expects `RTSP/1.0 200 OK` answers with their CSeq, `POST /feedback`,
  `RECORD`, `POST /play`, `PUT /setProperty`, `POST /rate`, `POST /scrub`,
  `GET /playback-info`, `POST /stop`, `TEARDOWN`;
- the legacy receiver's PIN pairing (`/pair-setup-pin`, SRP-2048/SHA-1 and an
  AES-GCM step; `/pair-verify` with AES-CTR) followed by plain HTTP.

Everything a sender sends is recorded (`requests`, `events`, `sessions`), and
faults come on demand (see `HapReceiver.__init__` and the fault methods).

This is the receiver's half written on its own, from public protocol notes,
so that a sender's mistakes are not mirrored here. Only the standard library
and python3-cryptography are used: SRP is done with Python integers, because no
packaged SRP library offers HAP's 3072-bit SHA-512 variant with a choice of
padding, which is what the tests need to vary.
"""

import hashlib
import hmac
import os
import plistlib
import socket
import threading
import time
import urllib.parse
import uuid

from cryptography.exceptions import InvalidSignature, InvalidTag
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

# RFC 5054's 3072-bit group (also RFC 3526's), generator 5: HAP pair-setup.
N_3072 = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF", 16)
G_3072 = 5

# RFC 5054's 2048-bit group, generator 2: legacy PIN pairing.
N_2048 = int(
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4"
    "A099ED8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF60"
    "95179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
    "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B907"
    "8717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB37861"
    "60279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
    "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73", 16)
G_2048 = 2

TRANSIENT_PASSWORD = "3939"

# TLV8 item types and error codes of HAP pairing.
METHOD, IDENTIFIER, SALT, PUBLIC_KEY, PROOF, ENCRYPTED_DATA, STATE, ERROR, BACK_OFF, SIGNATURE, FLAGS = \
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 19
ERROR_UNKNOWN, ERROR_AUTHENTICATION, ERROR_BACK_OFF, ERROR_MAX_PEERS, ERROR_MAX_TRIES, ERROR_UNAVAILABLE, \
    ERROR_BUSY = 1, 2, 3, 4, 5, 6, 7
TRANSIENT_FLAG = 0x10

SERVER = "AirTunes/550.10"

# TXT records of the _airplay._tcp announcements, per kind of receiver. The
# double adds its own `deviceid` and `pk` (see HapReceiver.txt()).
# An Apple TV 4 on tvOS 14: unified media control (bit 38), HomeKit pairing
# (46), CoreUtils pairing (48), video (0) and video v2 (49).
APPLE_TV_TXT = {"features": "0x5A7FDFD5,0x3C155FDE", "flags": "0x244", "model": "AppleTV6,2",
                "srcvers": "550.10", "protovers": "1.1", "acl": "0", "rsf": "0x0"}
# An AirPlay 2 television (the Samsung sample): no bit 0, video through bit 49.
AIRPLAY2_TV_TXT = {"features": "0x7F8AD0,0x38BCB46", "flags": "0x244", "model": "UN55RU7100",
                   "manufacturer": "Samsung", "srcvers": "377.30.01", "protovers": "1.1"}
# A Roku TV: flags 0x644, a smaller feature set.
ROKU_TXT = {"features": "0x7F8AD0,0x10BCF46", "flags": "0x644", "model": "3941X", "manufacturer": "Roku",
            "srcvers": "377.28.01", "protovers": "1.1"}
# An older Apple TV with legacy pairing (bit 27), asking for a PIN each time
# (flags 0x8); LEGACY_ONE_TIME_PIN_TXT asks once (0x200).
LEGACY_PIN_TXT = {"features": "0x5A7FFFF7,0x1E", "flags": "0x8", "model": "AppleTV3,2", "srcvers": "220.68"}
LEGACY_ONE_TIME_PIN_TXT = dict(LEGACY_PIN_TXT, flags="0x200")

KINDS = {"appletv": APPLE_TV_TXT, "tv": AIRPLAY2_TV_TXT, "roku": ROKU_TXT, "legacy": LEGACY_PIN_TXT}

# Manners of receivers written by others than Apple, as seen from senders that
# worked with Apple TVs only. Each is off unless a double is given its name;
# both doubles take those that apply to them (`manners=[...]`).
MANNERS = {
    "uuid_required": "POST /play is refused with 400 Bad Request unless its property list has a `uuid`, as iOS "
                     "puts in every /play",
    "bodyless_answers": "an answer without a body is its status line and a Server header (and CSeq when asked in "
                        "RTSP): no Content-Length, no chunking, no Connection: close; the connection stays open",
    "pairing_over_rtsp_only": "pairing requests are taken as RTSP/1.0 with a CSeq only; in any other framing they "
                              "are answered 404 Not Found",
    "pairing_over_http_only": "pairing requests are taken as HTTP/1.1 only; as RTSP they are answered 404",
    "silent_to_http_pairing": "pairing requests not framed as RTSP/1.0 with a CSeq get no answer at all (the "
                              "connection stays open), as a receiver whose HTTP path is switched off does",
    "session_over_http_only": "SETUP, RECORD, /feedback and TEARDOWN are taken as HTTP/1.1 only; as RTSP they are "
                              "answered 404",
    "scrub_plays": "POST /scrub starts playback at the new position, paused or not",
    "normal_rate_only": "POST /rate with a value other than 0 or 1 is taken (200 OK) and plays at 1, as receivers "
                        "that know only play and pause do",
}

PAIRING_PATHS = ("/pair-pin-start", "/pair-setup", "/pair-setup-pin", "/pair-verify")


def check_manners(manners, taken):
    """The manners asked for, as a set; a name that is unknown or that this
    double does not take is an error in the test, not a default."""
    manners = set(manners or ())
    unknown = manners - set(MANNERS)
    if unknown:
        raise ValueError("unknown manners %s; known: %s" % (sorted(unknown), ", ".join(MANNERS)))
    untaken = manners - set(taken)
    if untaken:
        raise ValueError("this double does not take %s" % sorted(untaken))
    return manners


def rtsp_framed(protocol, headers):
    """RTSP/1.0 with a CSeq, as receivers that take RTSP read a request."""
    return protocol == "RTSP/1.0" and headers.get("cseq") is not None


# The building blocks.

def tlv_encode(items):
    """TLV8 from (type, bytes) pairs; values over 255 bytes go in fragments."""
    out = bytearray()
    for kind, value in items:
        value = bytes(value)
        if not value:
            out += bytes([kind, 0])
        for start in range(0, len(value), 255):
            chunk = value[start:start + 255]
            out += bytes([kind, len(chunk)]) + chunk
    return bytes(out)


def tlv_decode(data):
    """TLV8 into {type: bytes}; consecutive items of one type are joined."""
    items, previous, offset = {}, None, 0
    while offset + 2 <= len(data):
        kind, length = data[offset], data[offset + 1]
        value = data[offset + 2:offset + 2 + length]
        if len(value) != length:
            raise ValueError("truncated TLV8 item")
        if kind == previous and kind in items:
            items[kind] += value
        else:
            items[kind] = bytes(value)
        previous = kind
        offset += 2 + length
    if offset != len(data):
        raise ValueError("trailing byte in TLV8")
    return items


def hkdf_sha512(secret, salt, info, length=32):
    salt, info = (part.encode() if isinstance(part, str) else part for part in (salt, info))
    return HKDF(algorithm=hashes.SHA512(), length=length, salt=salt, info=info).derive(secret)


def seal(key, nonce, plaintext, aad=None):
    """ChaCha20-Poly1305; returns ciphertext followed by the 16-byte tag."""
    return ChaCha20Poly1305(key).encrypt(nonce, plaintext, aad)


def open_sealed(key, nonce, sealed, aad=None):
    return ChaCha20Poly1305(key).decrypt(nonce, sealed, aad)


def named_nonce(name):
    """The nonces of pairing messages: four zero bytes and an 8-byte name."""
    return b"\0\0\0\0" + name.encode()


def raw_public(key):
    if hasattr(key, "public_key"):
        key = key.public_key()
    return key.public_bytes(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)


def to_bytes(number, length=None):
    """Big-endian, minimal (length None) or left-padded with zeros."""
    if length is None:
        length = max(1, (number.bit_length() + 7) // 8)
    return number.to_bytes(length, "big")


class FrameCipher:
    """The encrypted channel's framing, one nonce counter per direction."""

    FRAME = 1024

    def __init__(self, read_key, write_key):
        self.reader, self.writer = ChaCha20Poly1305(read_key), ChaCha20Poly1305(write_key)
        self.read_count = self.write_count = 0

    @staticmethod
    def nonce(count):
        return b"\0\0\0\0" + count.to_bytes(8, "little")

    def encrypt(self, data):
        out = bytearray()
        for start in range(0, max(len(data), 1), self.FRAME):
            frame = data[start:start + self.FRAME]
            if not frame:
                break
            length = len(frame).to_bytes(2, "little")
            out += length + self.writer.encrypt(self.nonce(self.write_count), frame, length)
            self.write_count += 1
        return bytes(out)

    def decrypt(self, buffer):
        """Opens every whole frame at the start of `buffer`: (plaintext, rest).
        Raises InvalidTag or ValueError on a forged or oversized frame."""
        out = bytearray()
        while len(buffer) >= 2:
            length = int.from_bytes(buffer[:2], "little")
            if length > self.FRAME:
                raise ValueError("frame longer than 1024 bytes")
            if len(buffer) < 2 + length + 16:
                break
            out += self.reader.decrypt(self.nonce(self.read_count), bytes(buffer[2:2 + length + 16]),
                                       bytes(buffer[:2]))
            self.read_count += 1
            buffer = buffer[2 + length + 16:]
        return bytes(out), buffer


class SrpServer:
    """SRP-6a, the verifier's side.

    `padding` decides how A, B and S enter the hashes of M1, M2 and K:
    "padded" to the group's length, or "stripped" of leading zero bytes; `wire`
    how B is sent (by default as it is hashed: the HomeKit ADK sends it padded
    and hashes it stripped). k and u always use padded values, g in H(g) is
    always the single byte. Legacy
    pairing uses SHA-1, the 2048-bit group and K = H(S|0000) | H(S|0001).
    """

    def __init__(self, username, password, salt=None, b=None, hash_name="sha512", group=(N_3072, G_3072),
                 padding="padded", legacy_key=False, short_public=False, wire=None):
        if padding not in ("padded", "stripped") or wire not in (None, "padded", "stripped"):
            raise ValueError("padding and wire are 'padded' or 'stripped'")
        self.wire = wire or padding
        self.N, self.g = group
        self.width = (self.N.bit_length() + 7) // 8
        self.hash_name, self.padding, self.legacy_key = hash_name, padding, legacy_key
        self.username = username.encode() if isinstance(username, str) else username
        self.salt = salt if salt is not None else os.urandom(16)
        x = int.from_bytes(self.H(self.salt, self.H(self.username + b":" + password.encode())), "big")
        self.v = pow(self.g, x, self.N)
        k = int.from_bytes(self.H(to_bytes(self.N, self.width), to_bytes(self.g, self.width)), "big")
        self.b = int.from_bytes(b if b is not None else os.urandom(32), "big")
        kv, power = k * self.v, pow(self.g, self.b, self.N)
        self.B = (kv + power) % self.N
        # A B with a leading zero byte makes padded and stripped hashing
        # differ, which happens to about one exchange in 256. Stepping b by
        # one costs a multiplication per try instead of an exponentiation.
        # Exactly one leading zero byte: with two (one B in 256 of these) the
        # stripped form is a byte shorter again than a sender expects to see.
        while short_public and b is None and not (1 << (8 * (self.width - 2)) <= self.B < 1 << (8 * (self.width - 1))):
            self.b += 1
            power = power * self.g % self.N
            self.B = (kv + power) % self.N
        self.K = self.A = None

    def H(self, *parts):
        return hashlib.new(self.hash_name, b"".join(parts)).digest()

    def _bytes(self, number):
        return to_bytes(number, self.width if self.padding == "padded" else None)

    @property
    def public(self):
        """B as sent: padded to the group's length, or stripped."""
        return to_bytes(self.B, self.width if self.wire == "padded" else None)

    def process(self, A_bytes):
        """Takes A; returns False for a degenerate A (A mod N == 0)."""
        A = int.from_bytes(A_bytes, "big")
        if A % self.N == 0:
            return False
        self.A = A
        u = int.from_bytes(self.H(to_bytes(A, self.width), to_bytes(self.B, self.width)), "big")
        S = pow(A * pow(self.v, u, self.N) % self.N, self.b, self.N)
        S_bytes = self._bytes(S)
        if self.legacy_key:
            self.K = self.H(S_bytes, b"\0\0\0\0") + self.H(S_bytes, b"\0\0\0\1")
        else:
            self.K = self.H(S_bytes)
        return True

    def expected_m1(self):
        hn, hg = self.H(to_bytes(self.N)), self.H(to_bytes(self.g))
        return self.H(bytes(a ^ b for a, b in zip(hn, hg)), self.H(self.username), self.salt,
                      self._bytes(self.A), self._bytes(self.B), self.K)

    def verify(self, m1):
        """M2 for a right proof, None for a wrong one."""
        expected = self.expected_m1()
        if not hmac.compare_digest(expected, bytes(m1)):
            return None
        return self.H(self._bytes(self.A), expected, self.K)


# The wire: HTTP/1.1 and RTSP/1.0 requests and answers.

class Message:
    def __init__(self, start, headers, body):
        self.start, self.headers, self.body = start, headers, body

    def header(self, name, default=None):
        return self.headers.get(name.lower(), default)


def parse_message(buffer):
    """One request or answer from the start of `buffer`: (Message, rest) or
    (None, buffer) while incomplete."""
    end = buffer.find(b"\r\n\r\n")
    if end < 0:
        return None, buffer
    lines = bytes(buffer[:end]).decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        key, _, value = line.partition(":")
        headers[key.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0") or 0)
    if len(buffer) < end + 4 + length:
        return None, buffer
    body = bytes(buffer[end + 4:end + 4 + length])
    return Message(lines[0], headers, body), buffer[end + 4 + length:]


REASONS = {200: "OK", 400: "Bad Request", 403: "Forbidden", 404: "Not Found", 453: "Not Enough Bandwidth",
           455: "Method Not Valid in This State", 470: "Connection Authorization Required",
           500: "Internal Server Error", 501: "Not Implemented"}


def plist_body(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY)


def close_listener(listener):
    """Stops a listening socket for good. close() alone leaves it listening
    while a thread is blocked in its accept(), and that thread then serves
    the next connection for a double the test has already stopped."""
    try:
        listener.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    listener.close()


class Connection:
    """One TCP connection from a sender to the receiver's port."""

    def __init__(self, receiver, sock):
        self.receiver, self.sock = receiver, sock
        self.raw = bytearray()
        self.plain = bytearray()
        self.cipher = None
        self.secret = None            # what the channel keys derive from
        self.setup = None             # pair-setup state: {"srp", "transient", ...}
        self.verify = None            # pair-verify state
        self.legacy = None            # legacy pair-setup-pin state
        self.legacy_verified = False
        self.session = None           # the RTSP session after SETUP
        self.write_lock = threading.Lock()
        self.closed = False

    def send(self, data):
        with self.write_lock:
            if self.closed:
                return
            if self.cipher is not None:
                data = self.cipher.encrypt(data)
            try:
                self.sock.sendall(data)
            except OSError:
                self.close()

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class EventChannel:
    """The receiver's connection to the sender on `eventPort`: the receiver
    asks, the sender answers. Encrypted with "Events-Salt"; the receiver writes
    with the "Events-Write" key and reads with the "Events-Read" key."""

    def __init__(self, receiver, session, secret):
        self.receiver, self.session = receiver, session
        self.secret = secret
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.sock = None
        self.cipher = FrameCipher(hkdf_sha512(secret, "Events-Salt", "Events-Read-Encryption-Key"),
                                  hkdf_sha512(secret, "Events-Salt", "Events-Write-Encryption-Key"))
        self.cseq = 0
        self.lock = threading.Lock()
        self.connected = threading.Event()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        self.listener.settimeout(30)
        try:
            self.sock, _ = self.listener.accept()
        except OSError:
            return
        finally:
            self.listener.close()
        self.connected.set()
        self.receiver._note_event_connection(self)
        for method, path, body in self.receiver.event_requests:
            self.ask(method, path, body)
        raw = b""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                raw += chunk
                plain, raw = self.cipher.decrypt(raw)
                self.session["event_bytes"] += plain
                while True:
                    answer, rest = parse_message(self.session["event_bytes"])
                    if answer is None:
                        break
                    self.session["event_bytes"] = rest
                    self.receiver._event_answered(self, answer)
        except (OSError, InvalidTag, ValueError):
            pass

    def ask(self, method, path, body=None):
        """Sends one request to the sender; returns its record."""
        with self.lock:
            self.cseq += 1
            cseq = self.cseq
            payload = plist_body(body) if body is not None else b""
            lines = ["%s %s RTSP/1.0" % (method, path), "CSeq: %d" % cseq, "Server: " + SERVER,
                     "Content-Length: %d" % len(payload)]
            if payload:
                lines.insert(2, "Content-Type: application/x-apple-binary-plist")
            record = {"method": method, "path": path, "cseq": cseq, "body": body, "sent": time.monotonic(),
                      "answered": None, "status": None, "headers": None, "channel": self}
            self.receiver._note_event_request(record)
            try:
                self.sock.sendall(self.cipher.encrypt(("\r\n".join(lines) + "\r\n\r\n").encode() + payload))
            except OSError:
                pass
        return record

    def close(self):
        for sock in (self.sock, self.listener):
            if sock is not None:
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                sock.close()


class HapReceiver:
    """A current AirPlay receiver (or a legacy one) on 127.0.0.1.

    Options:
      kind            "appletv", "tv", "roku" (HAP pairing; they differ in
                      their TXT record) or "legacy" (legacy PIN pairing).
      pin             the 4-digit PIN the receiver "shows" on /pair-pin-start.
      password        HAP kinds: a password receiver (flags 0x80 announced):
                      transient pairing is refused with 470, and pair-setup
                      takes the password in the PIN's place. Whether real
                      receivers do this is not confirmed.
      name, device_id the announced name and `deviceid`; device_id is also
                      the HAP identifier of the receiver.
      duration        length of the "media" in seconds; the position advances
                      at the current rate while something plays.
      srp_padding     "padded" or "stripped": how A, B and S are hashed;
                      srp_wire how B is sent (default: as hashed).
                      srp_short_b=True picks a B with one leading zero byte,
                      where the two differ.
      transient       whether transient pairing is offered (if False, M1 with
                      flags 0x10 is answered 470, as some receivers do).
      require_pairing whether playback needs the encrypted channel (HAP kinds)
                      or a verified connection (legacy); 403 otherwise.
      setup_refusal   None, or answer every pair-setup M1 with an error:
                      "back-off" (error 3 and back_off seconds), "max-peers"
                      (error 4), "busy" (7), "max-tries" (5), "unavailable" (6).
      back_off_after  after this many wrong PINs, answer M1 with back-off.
      bad_setup_signature, bad_verify_signature
                      sign M6 or verify M2 wrongly, to see that a sender checks.
      verify_refusal  None, or refuse one pair-verify request: {"request": 1
                      or 3, "status": an HTTP status} answers it with that
                      status and no body, {"request": 1 or 3, "error": code}
                      with that TLV error (state 2 or 4); with "once": true
                      only the next such request. Refusing request 1 is all an
                      impostor can do before it would have to sign M2;
                      refusing request 3 comes after the receiver's proof.
      event_requests  what the receiver asks on the event channel as soon as
                      the sender connects: [(method, path, plist or None)].
      event_deadline  seconds after which an unanswered event request drops
                      the session (control and event connections); None never.
      play_failures   answer this many /play requests 500 before accepting.
      playback_info_status  answer /playback-info with this status (e.g. 500).
      playback_error  {"code": ..., "domain": ...}: once something was asked to
                      play, /playback-info reports this error instead of it.
      stall           {path: seconds} to wait before answering; float("inf")
                      never answers (the request is still recorded).
      drop_after_play seconds after /play at which the session is dropped.
      controllers     {controller id bytes: Ed25519 public key bytes} known
                      from an earlier pairing.
      seed            32 bytes for the receiver's long-term Ed25519 key.
      manners         names from MANNERS: how receivers written by others
                      frame, answer and play (every one of them).

    Start with start() (or `with HapReceiver(...) as receiver:`), stop with
    stop(). `port` is the TCP port; `txt()` the TXT record to announce.
    """

    def __init__(self, kind="appletv", pin="1234", password=None, name="Living Room", device_id="5A:1E:72:0C:4B:91",
                 duration=60.0, srp_padding="padded", srp_wire=None, srp_short_b=False, transient=True, require_pairing=True,
                 setup_refusal=None, back_off=30, back_off_after=None, bad_setup_signature=False,
                 bad_verify_signature=False, verify_refusal=None, event_requests=None, event_deadline=None, play_failures=0,
                 playback_info_status=None, playback_error=None, stall=None, drop_after_play=None, controllers=None, seed=None,
                 manners=()):
        if kind not in KINDS:
            raise ValueError("kind is one of %s" % ", ".join(KINDS))
        self.manners = check_manners(manners, MANNERS)
        self.kind, self.pin, self.name, self.device_id = kind, str(pin), name, device_id
        self.password = password
        self.duration = duration
        self.srp_padding, self.srp_wire, self.srp_short_b = srp_padding, srp_wire, srp_short_b
        self.transient, self.require_pairing = transient, require_pairing
        self.setup_refusal, self.back_off, self.back_off_after = setup_refusal, back_off, back_off_after
        self.bad_setup_signature, self.bad_verify_signature = bad_setup_signature, bad_verify_signature
        self.verify_refusal = dict(verify_refusal) if verify_refusal else None
        self.event_requests = list(event_requests) if event_requests is not None else [
            ("POST", "/command", {"type": "updateMRSupportedCommands",
                                  "params": {"mrSupportedCommandsFromSender": []}})]
        self.event_deadline = event_deadline
        self.play_failures = play_failures
        self.playback_info_status = playback_info_status
        self.playback_error = playback_error
        self.stall = dict(stall or {})
        self.drop_after_play = drop_after_play
        self.identity = Ed25519PrivateKey.from_private_bytes(seed) if seed else Ed25519PrivateKey.generate()
        self.public_key = raw_public(self.identity)
        self.controllers = dict(controllers or {})

        self.lock = threading.Lock()
        self.requests = []          # every request on the control connections
        self.events = []            # every request the receiver sent on an event channel
        self.sessions = []          # one dict per RTSP SETUP
        self.pin_shown = 0          # /pair-pin-start count
        self.failed_pins = 0
        self.dropped = []           # why sessions were dropped
        self.connections = []
        self.event_channels = []
        self.location = None
        self.rate = 0.0
        self._position = 0.0
        self._since = time.monotonic()
        self.listener = None
        self.port = None
        self.alive = False

    # Life.

    def start(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.alive = True
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def stop(self):
        self.alive = False
        if self.listener is not None:
            close_listener(self.listener)
        self.drop_session("stopped")

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()

    def status_flags(self):
        return int(KINDS[self.kind]["flags"], 16) | (0x80 if self.password is not None else 0)

    def txt(self):
        """The TXT record to announce, with this double's id and key."""
        record = dict(KINDS[self.kind], deviceid=self.device_id)
        if self.password is not None:
            record["flags"] = hex(self.status_flags())
        if self.kind != "legacy":
            record["pk"] = self.public_key.hex()
            record["pi"] = str(uuid.uuid5(uuid.NAMESPACE_OID, self.device_id))
        return record

    # What it plays.

    def position(self):
        with self.lock:
            return self._position_now()

    def _position_now(self):
        return min(self.duration, self._position + (time.monotonic() - self._since) * self.rate)

    def _set(self, position=None, rate=None):
        current = self._position_now()
        self._position = current if position is None else max(0.0, min(self.duration, position))
        self._since = time.monotonic()
        if rate is not None:
            self.rate = rate

    # What was asked.

    def requests_to(self, method, path_prefix):
        with self.lock:
            return [r for r in self.requests if r["method"] == method and r["path"].startswith(path_prefix)]

    def unanswered_events(self):
        with self.lock:
            return [e for e in self.events if e["answered"] is None]

    # Faults on demand.

    def drop_session(self, reason="dropped"):
        """Closes every connection at once, as a receiver that gives up does."""
        with self.lock:
            connections, channels = list(self.connections), list(self.event_channels)
            if connections or channels:
                self.dropped.append(reason)
        for channel in channels:
            channel.close()
        for connection in connections:
            connection.close()

    def forget_controllers(self):
        """Forgets every pairing, as a receiver that was reset does."""
        with self.lock:
            self.controllers.clear()

    def flood(self, count):
        """Sends `count` bytes of nothing the sender asked for on the newest
        control connection (whole frames once it is encrypted), as a receiver
        gone wrong might. Says how many the sender took before it closed the
        connection: {"sent": ..., "cut_off": True} when it did."""
        with self.lock:
            connection = self.connections[-1] if self.connections else None
        if connection is None:
            raise RuntimeError("no control connection is open")
        piece = b"x" * 65536
        sent = 0
        try:
            while sent < count:
                with connection.write_lock:
                    data = connection.cipher.encrypt(piece) if connection.cipher is not None else piece
                    connection.sock.sendall(data)
                sent += len(piece)
        except OSError:
            return {"sent": sent, "cut_off": True}
        return {"sent": sent, "cut_off": False}

    def send_event(self, method="POST", path="/command", body=None):
        """Asks the sender something on the newest event channel."""
        with self.lock:
            channel = self.event_channels[-1] if self.event_channels else None
        if channel is None:
            raise RuntimeError("no event channel is connected")
        return channel.ask(method, path, body)

    # The connections.

    def _accept(self):
        listener = self.listener
        while self.alive:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            if not self.alive:
                sock.close()
                return
            connection = Connection(self, sock)
            with self.lock:
                self.connections.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        try:
            while not connection.closed:
                message = self._next_request(connection)
                if message is None:
                    return
                self._handle(connection, message)
        except (OSError, InvalidTag, ValueError) as error:
            with self.lock:
                self.dropped.append("connection error: %s" % type(error).__name__)
        finally:
            connection.close()
            with self.lock:
                if connection in self.connections:
                    self.connections.remove(connection)

    def _next_request(self, connection):
        while True:
            if connection.cipher is None:
                message, rest = parse_message(connection.raw)
                if message is not None:
                    connection.raw = bytearray(rest)
                    return message
            else:
                plain, rest = connection.cipher.decrypt(connection.raw)
                connection.raw = bytearray(rest)
                connection.plain += plain
                message, rest = parse_message(connection.plain)
                if message is not None:
                    connection.plain = bytearray(rest)
                    return message
            chunk = connection.sock.recv(65536)
            if not chunk:
                return None
            connection.raw += chunk

    def _handle(self, connection, message):
        method, target, protocol = (message.start.split(" ", 2) + ["", ""])[:3]
        path, _, query = target.partition("?")
        record = {"method": method, "path": target, "protocol": protocol, "headers": message.headers,
                  "body": message.body, "encrypted": connection.cipher is not None, "time": time.monotonic(),
                  "status": None}
        with self.lock:
            self.requests.append(record)
        delay = self.stall.get(path)
        if delay:
            deadline = time.monotonic() + delay
            while time.monotonic() < deadline and not connection.closed and self.alive:
                time.sleep(0.05)
            if connection.closed or not self.alive:
                return
        answer = self._framing_refusal(method, path, protocol, message) or \
            self._route(connection, method, path, urllib.parse.parse_qs(query), message, record)
        if answer == "silent":
            record["status"] = "unanswered"
            return
        status, body, content_type, after = (answer + (None, None, None))[:4]
        record["status"] = status
        lines = ["%s %d %s" % (protocol or "HTTP/1.1", status, REASONS.get(status, "Status")), "Server: " + SERVER]
        if body or "bodyless_answers" not in self.manners:
            lines.append("Content-Length: %d" % len(body or b""))
        if message.header("cseq") is not None:
            lines.insert(1, "CSeq: " + message.header("cseq"))
        if content_type:
            lines.append("Content-Type: " + content_type)
        if status == 470 and self.kind == "legacy":
            lines.append('WWW-Authenticate: Basic realm="AirPlay"')
        connection.send(("\r\n".join(lines) + "\r\n\r\n").encode() + (body or b""))
        if after is not None:
            after()

    def _framing_refusal(self, method, path, protocol, message):
        """404, "silent" or None: what the manners make of a request's framing."""
        rtsp = rtsp_framed(protocol, message.headers)
        if path in PAIRING_PATHS:
            if not rtsp and "silent_to_http_pairing" in self.manners:
                return "silent"
            if (not rtsp and "pairing_over_rtsp_only" in self.manners) or \
                    (protocol == "RTSP/1.0" and "pairing_over_http_only" in self.manners):
                return (404, b"")
        session = method in ("SETUP", "RECORD", "TEARDOWN") or (method == "POST" and path == "/feedback")
        if session and protocol == "RTSP/1.0" and "session_over_http_only" in self.manners:
            return (404, b"")
        return None

    def _route(self, connection, method, path, query, message, record):
        if method == "GET" and path == "/info":
            return self._info()
        if method == "POST" and path == "/pair-pin-start":
            with self.lock:
                self.pin_shown += 1
            return (200, b"")
        if self.kind == "legacy":
            if method == "POST" and path == "/pair-setup-pin":
                return self._legacy_setup(connection, message, record)
            if method == "POST" and path == "/pair-verify":
                return self._legacy_verify(connection, message)
        else:
            if method == "POST" and path == "/pair-setup":
                return self._pair_setup(connection, message, record)
            if method == "POST" and path == "/pair-verify":
                return self._pair_verify(connection, message, record)
        paired = connection.legacy_verified if self.kind == "legacy" else connection.cipher is not None
        if self.require_pairing and not paired:
            return (403, b"")
        return self._playback(connection, method, path, query, message, record)

    def _info(self):
        features = [int(part, 16) for part in KINDS[self.kind]["features"].split(",")]
        info = {"deviceID": self.device_id, "name": self.name, "model": KINDS[self.kind]["model"],
                "features": features[0] | (features[1] << 32 if len(features) > 1 else 0),
                "statusFlags": self.status_flags(), "sourceVersion": SERVER.split("/")[1]}
        if self.kind != "legacy":
            info["pk"] = self.public_key
        return (200, plist_body(info), "application/x-apple-binary-plist")

    # HAP pair-setup.

    def _pair_setup(self, connection, message, record):
        try:
            items = tlv_decode(message.body)
        except ValueError:
            return (400, b"")
        record["tlv"] = items
        state = items.get(STATE, b"\0")[0]
        transient = message.header("x-apple-hkp") == "4" or items.get(FLAGS, b"\0")[0] & TRANSIENT_FLAG != 0

        def answer(*tlv):
            return (200, tlv_encode(tlv), "application/octet-stream")

        if state == 1:
            connection.setup = None
            if transient and (not self.transient or self.password is not None):
                return (470, b"")
            refusal = self.setup_refusal
            if refusal is None and self.back_off_after is not None and self.failed_pins >= self.back_off_after:
                refusal = "back-off"
            if refusal is not None:
                code = {"back-off": ERROR_BACK_OFF, "max-peers": ERROR_MAX_PEERS, "busy": ERROR_BUSY,
                        "max-tries": ERROR_MAX_TRIES, "unavailable": ERROR_UNAVAILABLE}[refusal]
                extra = [(BACK_OFF, self.back_off.to_bytes(2, "little"))] if code == ERROR_BACK_OFF else []
                return answer((STATE, b"\x02"), (ERROR, bytes([code])), *extra)
            secret = self.pin if self.password is None else self.password
            srp = SrpServer("Pair-Setup", TRANSIENT_PASSWORD if transient else secret, padding=self.srp_padding,
                            wire=self.srp_wire, short_public=self.srp_short_b)
            connection.setup = {"srp": srp, "transient": transient, "state": 2}
            return answer((STATE, b"\x02"), (SALT, srp.salt), (PUBLIC_KEY, srp.public))
        setup = connection.setup
        if state == 3 and setup is not None and setup["state"] == 2:
            srp = setup["srp"]
            m2 = srp.verify(items.get(PROOF, b"")) if srp.process(items.get(PUBLIC_KEY, b"")) else None
            if m2 is None:
                connection.setup = None
                with self.lock:
                    self.failed_pins += 0 if setup["transient"] else 1
                return answer((STATE, b"\x04"), (ERROR, bytes([ERROR_AUTHENTICATION])))
            setup["state"] = 4
            if setup["transient"]:
                connection.setup = None
                return answer((STATE, b"\x04"), (PROOF, m2)) + (lambda: self._encrypt(connection, srp.K),)
            return answer((STATE, b"\x04"), (PROOF, m2))
        if state == 5 and setup is not None and setup["state"] == 4:
            connection.setup = None
            K = setup["srp"].K
            key = hkdf_sha512(K, "Pair-Setup-Encrypt-Salt", "Pair-Setup-Encrypt-Info")
            try:
                inner = tlv_decode(open_sealed(key, named_nonce("PS-Msg05"), items.get(ENCRYPTED_DATA, b"")))
                controller, ltpk, signature = inner[IDENTIFIER], inner[PUBLIC_KEY], inner[SIGNATURE]
                signed = hkdf_sha512(K, "Pair-Setup-Controller-Sign-Salt", "Pair-Setup-Controller-Sign-Info")
                Ed25519PublicKey.from_public_bytes(ltpk).verify(signature, signed + controller + ltpk)
            except (InvalidTag, InvalidSignature, KeyError, ValueError):
                return answer((STATE, b"\x06"), (ERROR, bytes([ERROR_AUTHENTICATION])))
            with self.lock:
                self.controllers[controller] = ltpk
            accessory = self.device_id.encode()
            signed = hkdf_sha512(K, "Pair-Setup-Accessory-Sign-Salt", "Pair-Setup-Accessory-Sign-Info")
            signature = self.identity.sign(signed + accessory + self.public_key)
            if self.bad_setup_signature:
                signature = bytes([signature[0] ^ 1]) + signature[1:]
            inner = tlv_encode([(IDENTIFIER, accessory), (PUBLIC_KEY, self.public_key), (SIGNATURE, signature)])
            return answer((STATE, b"\x06"), (ENCRYPTED_DATA, seal(key, named_nonce("PS-Msg06"), inner)))
        connection.setup = None
        return answer((STATE, bytes([state + 1 & 0xFF])), (ERROR, bytes([ERROR_UNKNOWN])))

    # HAP pair-verify.

    def _pair_verify(self, connection, message, record):
        try:
            items = tlv_decode(message.body)
        except ValueError:
            return (400, b"")
        record["tlv"] = items
        state = items.get(STATE, b"\0")[0]

        def answer(*tlv):
            return (200, tlv_encode(tlv), "application/octet-stream")

        refusal = self.verify_refusal
        if refusal and refusal.get("request") == state:
            connection.verify = None
            if refusal.get("once"):
                self.verify_refusal = None
            if "status" in refusal:
                return (int(refusal["status"]), b"")
            return answer((STATE, bytes([state + 1 & 0xFF])), (ERROR, bytes([int(refusal["error"])])))
        if state == 1:
            try:
                theirs = X25519PublicKey.from_public_bytes(items.get(PUBLIC_KEY, b""))
            except ValueError:
                return answer((STATE, b"\x02"), (ERROR, bytes([ERROR_AUTHENTICATION])))
            ephemeral = X25519PrivateKey.generate()
            ours = raw_public(ephemeral)
            shared = ephemeral.exchange(theirs)
            key = hkdf_sha512(shared, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info")
            accessory = self.device_id.encode()
            signature = self.identity.sign(ours + accessory + items[PUBLIC_KEY])
            if self.bad_verify_signature:
                signature = bytes([signature[0] ^ 1]) + signature[1:]
            inner = tlv_encode([(IDENTIFIER, accessory), (SIGNATURE, signature)])
            connection.verify = {"ours": ours, "theirs": items[PUBLIC_KEY], "shared": shared, "key": key}
            return answer((STATE, b"\x02"), (PUBLIC_KEY, ours),
                          (ENCRYPTED_DATA, seal(key, named_nonce("PV-Msg02"), inner)))
        verify, connection.verify = connection.verify, None
        if state == 3 and verify is not None:
            try:
                inner = tlv_decode(open_sealed(verify["key"], named_nonce("PV-Msg03"),
                                               items.get(ENCRYPTED_DATA, b"")))
                controller, signature = inner[IDENTIFIER], inner[SIGNATURE]
                with self.lock:
                    ltpk = self.controllers.get(controller)
                if ltpk is None:
                    raise KeyError("unknown controller")
                Ed25519PublicKey.from_public_bytes(ltpk).verify(
                    signature, verify["theirs"] + controller + verify["ours"])
            except (InvalidTag, InvalidSignature, KeyError, ValueError):
                return answer((STATE, b"\x04"), (ERROR, bytes([ERROR_AUTHENTICATION])))
            record["controller"] = controller
            return answer((STATE, b"\x04")) + (lambda: self._encrypt(connection, verify["shared"]),)
        return answer((STATE, bytes([state + 1 & 0xFF])), (ERROR, bytes([ERROR_UNKNOWN])))

    def _encrypt(self, connection, secret):
        """From the next request on, the channel is encrypted. The receiver
        reads with the sender's write key and writes with its read key."""
        connection.secret = secret
        connection.cipher = FrameCipher(hkdf_sha512(secret, "Control-Salt", "Control-Write-Encryption-Key"),
                                        hkdf_sha512(secret, "Control-Salt", "Control-Read-Encryption-Key"))

    # Legacy PIN pairing.

    def _legacy_setup(self, connection, message, record):
        try:
            request = plistlib.loads(message.body)
        except Exception:
            return (400, b"")
        record["plist"] = request
        bplist = "application/x-apple-binary-plist"
        if request.get("method") == "pin":
            srp = SrpServer(request.get("user", ""), self.pin, hash_name="sha1", group=(N_2048, G_2048),
                            padding="stripped", legacy_key=True)
            connection.legacy = {"srp": srp, "user": request.get("user", ""), "state": 1}
            return (200, plist_body({"pk": srp.public, "salt": srp.salt}), bplist)
        legacy = connection.legacy
        if "pk" in request and "proof" in request and legacy is not None and legacy["state"] == 1:
            srp = legacy["srp"]
            m2 = srp.verify(request["proof"]) if srp.process(request["pk"]) else None
            if m2 is None:
                connection.legacy = None
                with self.lock:
                    self.failed_pins += 1
                return (470, b"")
            legacy["state"] = 2
            return (200, plist_body({"proof": m2}), bplist)
        if "epk" in request and "authTag" in request and legacy is not None and legacy["state"] == 2:
            connection.legacy = None
            K = legacy["srp"].K
            key = hashlib.sha512(b"Pair-Setup-AES-Key" + K).digest()[:16]
            iv = bytearray(hashlib.sha512(b"Pair-Setup-AES-IV" + K).digest()[:16])
            iv[-1] = (iv[-1] + 1) & 0xFF
            try:
                ltpk = AESGCM(key).decrypt(bytes(iv), request["epk"] + request["authTag"], None)
            except InvalidTag:
                return (470, b"")
            with self.lock:
                self.controllers[legacy["user"].encode()] = ltpk
            iv[-1] = (iv[-1] + 1) & 0xFF
            sealed = AESGCM(key).encrypt(bytes(iv), self.public_key, None)
            return (200, plist_body({"epk": sealed[:-16], "authTag": sealed[-16:]}), bplist)
        connection.legacy = None
        return (470, b"")

    def _legacy_verify(self, connection, message):
        body = message.body
        if len(body) == 68 and body[0] == 1:
            ltpk = body[36:68]
            with self.lock:
                known = ltpk in self.controllers.values()
            if not known:
                return (470, b"")
            ephemeral = X25519PrivateKey.generate()
            ours = raw_public(ephemeral)
            shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(body[4:36]))
            connection.verify = {"ours": ours, "theirs": body[4:36], "ltpk": ltpk, "shared": shared}
            return (200, ours + self.public_key, "application/octet-stream")
        verify, connection.verify = connection.verify, None
        if len(body) == 68 and body[0] == 0 and verify is not None:
            shared = verify["shared"]
            key = hashlib.sha512(b"Pair-Verify-AES-Key" + shared).digest()[:16]
            iv = hashlib.sha512(b"Pair-Verify-AES-IV" + shared).digest()[:16]
            # The sender runs the keystream over our public key first, then its
            # signature; only the signature's part is sent.
            stream = Cipher(algorithms.AES(key), modes.CTR(iv)).decryptor()
            stream.update(self.public_key)
            signature = stream.update(body[4:68])
            try:
                Ed25519PublicKey.from_public_bytes(verify["ltpk"]).verify(signature, verify["theirs"] + verify["ours"])
            except InvalidSignature:
                return (470, b"")
            connection.legacy_verified = True
            return (200, b"")
        return (470, b"")

    # Playback, on the encrypted (or verified) channel.

    def _playback(self, connection, method, path, query, message, record):
        bplist = "application/x-apple-binary-plist"
        if message.body and message.header("content-type", "").endswith("binary-plist"):
            try:
                record["plist"] = plistlib.loads(message.body)
            except Exception:
                return (400, b"")
        if method == "SETUP":
            return self._rtsp_setup(connection, record.get("plist") or {})
        if method in ("RECORD", "FLUSH", "SET_PARAMETER", "GET_PARAMETER", "OPTIONS"):
            return (200, b"")
        if method == "TEARDOWN":
            session, connection.session = connection.session, None
            if session is not None:
                session["torn_down"] = True
                if session.get("events") is not None:
                    session["events"].close()
            return (200, b"")
        if method == "POST" and path == "/feedback":
            return (200, b"")
        with self.lock:
            if method == "POST" and path == "/play":
                if self.play_failures > 0:
                    self.play_failures -= 1
                    return (500, b"")
                plist = record.get("plist") or {}
                if "uuid_required" in self.manners and not plist.get("uuid"):
                    return (400, b"")
                self.location = plist.get("Content-Location")
                start = plist.get("Start-Position-Seconds", plist.get("Start-Position", 0.0))
                self._set(position=float(start), rate=float(plist.get("rate", 1.0)))
                if self.drop_after_play is not None:
                    timer = threading.Timer(self.drop_after_play, self.drop_session, args=("dropped after play",))
                    timer.daemon = True
                    timer.start()
                return (200, b"")
            if method == "PUT" and path == "/setProperty":
                return (200, b"")
            if method == "POST" and path == "/rate":
                rate = float(query.get("value", ["0"])[0])
                if "normal_rate_only" in self.manners and rate != 0:
                    rate = 1.0
                self._set(rate=rate)
                return (200, b"")
            if method == "POST" and path == "/scrub":
                self._set(position=float(query.get("position", ["0"])[0]),
                          rate=1.0 if "scrub_plays" in self.manners else None)
                return (200, b"")
            if method == "POST" and path == "/stop":
                self.location = None
                self._set(position=0.0, rate=0.0)
                return (200, b"")
            if method == "GET" and path == "/playback-info":
                if self.playback_info_status is not None:
                    return (self.playback_info_status, b"")
                if self.location is None:
                    return (200, plist_body({"readyToPlay": False}), bplist)
                if self.playback_error is not None:
                    return (200, plist_body({"error": self.playback_error, "readyToPlay": False}), bplist)
                position = self._position_now()
                info = {"duration": self.duration, "position": position, "rate": self.rate,
                        "readyToPlay": True, "playbackBufferEmpty": False, "playbackBufferFull": True,
                        "playbackLikelyToKeepUp": True,
                        "loadedTimeRanges": [{"start": 0.0, "duration": self.duration}],
                        "seekableTimeRanges": [{"start": 0.0, "duration": self.duration}]}
                return (200, plist_body(info), bplist)
        return (404, b"")

    def _rtsp_setup(self, connection, plist):
        if "streams" in plist:
            streams = [{"type": stream.get("type", 96), "dataPort": 0, "controlPort": 0}
                       for stream in plist["streams"]]
            return (200, plist_body({"streams": streams}), "application/x-apple-binary-plist")
        session = {"setup": plist, "event_bytes": bytearray(), "events": None, "torn_down": False,
                   "encrypted": connection.cipher is not None}
        timing = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        timing.bind(("127.0.0.1", 0))
        session["timing_socket"] = timing
        if connection.secret is not None:
            session["events"] = EventChannel(self, session, connection.secret)
        connection.session = session
        with self.lock:
            self.sessions.append(session)
        port = plist.get("timingPort")
        session["timing_replies"] = []
        if plist.get("timingProtocol") == "NTP" and isinstance(port, int) and 0 < port < 65536:
            try:
                sender = connection.sock.getpeername()[0]
            except OSError:
                sender = None
            if sender is not None:
                threading.Thread(target=self._ask_time, args=(session, sender, port), daemon=True).start()
        answer = {"eventPort": session["events"].port if session["events"] else 0,
                  "timingPort": timing.getsockname()[1]}
        return (200, plist_body(answer), "application/x-apple-binary-plist")

    def _ask_time(self, session, address, port):
        """Asks the sender's timing port for the time, NTP-style, as receivers
        do after SETUP: [0x80 0xD2 seq][4 zero][reference][receive][send], a
        few times until it answers [0x80 0xD3 seq][4 zero][our send time as
        its origin][its receive][its send]."""
        timing = session["timing_socket"]
        timing.settimeout(0.5)
        for sequence in range(1, 5):
            now = time.time() + 2208988800
            sent = (int(now) << 32 | int((now % 1) * (1 << 32))).to_bytes(8, "big")
            query = bytes([0x80, 0xD2]) + sequence.to_bytes(2, "big") + bytes(4) + bytes(16) + sent
            try:
                timing.sendto(query, (address, port))
                reply, _ = timing.recvfrom(256)
            except OSError:
                continue
            if len(reply) == 32 and reply[1] == 0xD3 and int.from_bytes(reply[2:4], "big") == sequence:
                session["timing_replies"].append({"sequence": sequence, "origin_matches": reply[8:16] == sent,
                                                  "receive": int.from_bytes(reply[16:24], "big"),
                                                  "send": int.from_bytes(reply[24:32], "big")})
                return

    # The event channel's bookkeeping.

    def _note_event_connection(self, channel):
        with self.lock:
            self.event_channels.append(channel)

    def _note_event_request(self, record):
        with self.lock:
            self.events.append(record)
        if self.event_deadline is not None:
            timer = threading.Timer(self.event_deadline, self._check_answered, args=(record,))
            timer.daemon = True
            timer.start()

    def _check_answered(self, record):
        if record["answered"] is None:
            self.drop_session("event request %s %s unanswered" % (record["method"], record["path"]))

    def _event_answered(self, channel, answer):
        parts = answer.start.split(" ", 2)
        cseq = answer.header("cseq")
        with self.lock:
            for record in self.events:
                if record["channel"] is channel and str(record["cseq"]) == cseq and record["answered"] is None:
                    record["answered"] = time.monotonic()
                    record["status"] = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
                    record["protocol"] = parts[0]
                    record["headers"] = answer.headers
                    break
