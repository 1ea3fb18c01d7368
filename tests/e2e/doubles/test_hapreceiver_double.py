"""The receiver double for current AirPlay receivers, checked against a sender
written here on its own (not sharing the double's helpers), and its crypto
against published known-answer vectors.

If the double and this sender agreed on a mistake, the vectors would still
catch it in the parts they cover (SRP, ChaCha20-Poly1305, Ed25519, X25519,
HKDF); the rest follows the public protocol notes on both sides.
"""

import hashlib
import os
import plistlib
import re
import shutil
import socket
import subprocess
import threading
import unittest

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

from doubles import hapreceiver
from doubles.hapreceiver import HapReceiver
from rig.harness import wait_until

# The HomeKit ADK's SRP vector (Tests/HAPCryptoTest.c): user "alice",
# password "password123", RFC 5054's salt and b, the 3072-bit group, SHA-512.
ADK_SRP = {key: bytes.fromhex("".join(value)) for key, value in {
    "salt": "beb25379d1a8581eb5a727673a2441ee",
    "v": (
        "9b5e061701ea7aeb39cf6e3519655a853cf94c75caf2555ef1faf759bb79cb477014e04a88d68ffc05323891d4c205b8"
        "de81c2f203d8fad1b24d2c109737f1bebbd71f912447c4a03c26b9fad8edb3e780778e302529ed1ee138ccfc36d4ba31"
        "3cc48b14ea8c22a0186b222e655f2df5603fd75df76b3b08ff8950069add03a754ee4ae88587cce1bfde36794dbae459"
        "2b7b904f442b041cb17aebad1e3aebe3cbe99de65f4bb1fa00b0e7af06863db53b02254ec66e781e3b62a8212c86beb0"
        "d50b5ba6d0b478d8c4e9bbcec21765326fbd14058d2bbde2c33045f03873e53948d78b794f0790e48c36aed6e880f557"
        "427b2fc06db5e1e2e1d7e661ac482d18e528d7295ef7437295ff1a72d402771713f16876dd050ae5b7ad53ccb90855c9"
        "3956648358adfd966422f52498732d68d1d7fbef10d78034ab8dcb6f0fcf885cc2b2ea2c3e6ac86609ea058a9da8cc63"
        "531dc915414df568b09482ddac1954dec7eb714f6ff7d44cd5b86f6bd115810930637c01d0f6013bc9740fa2c633ba89"
    ),
    "b": "e487cb59d31ac550471e81f00f6928e01dda08e974a004f49e61f5d105284d20",
    "A": (
        "fab6f5d2615d1e323512e7991cc37443f487da604ca8c9230fcb04e541dce6280b27ca4680b0374f179dc3bdc7553fe6"
        "2459798c701ad864a91390a28c93b644adbf9c00745b942b79f9012a21b9b78782319d83a1f8362866fbd6f46bfc0ddb"
        "2e1ab6e4b45a9906b82e37f05d6f97f6a3eb6e182079759c4f6847837b62321ac1b4fa68641fcb4bb98dd697a0c73641"
        "385f4bab25b793584cc39fc8d48d4bd867a9a3c10f8ea12170268e34fe3bbe6ff89998d60da2f3e4283cbec1393d52af"
        "724a57230c604e9fbce583d7613e6bffd67596ad121a8707eec46944957033686a155f644d5c5863b48f61bdbf19a53e"
        "ab6dad0a186b8c152e5f5d8cad4b0ef8aa4ea5008834c3cd342e5e0f167ad04592cd8bd279639398ef9e114dfaaab919"
        "e14e850989224ddd98576d79385d2210902e9f9b1f2d86cfa47ee244635465f71058421a0184be51dd10cc9d079e6f16"
        "04e7aa9b7cf7883c7d4ce12b06ebe16081e23f27a231d18432d7d1bb55c28ae21ffcf005f57528d15a88881bb3bbb7fe"
    ),
    "B": (
        "40f57088a482d4c7733384fe0d301fddca9080ad7d4f6fdf09a01006c3cb6d562e41639ae8fa21de3b5dba7585b27558"
        "9bdb279863c562807b2b99083cd1429cdbe89e25bfbd7e3cad3173b2e3c5a0b174da6d5391e6a06e465f037a40062548"
        "39a56bf76da84b1c94e0ae208576156fe5c140a4ba4ffc9e38c3b07b88845fc6f7ddda93381fe0ca6084c4cd2d336e54"
        "51c464ccb6ec65e7d16e548a273e826284af2559b6264274215960fff47bdd63d3aff064d6137af769661c9d4fee4738"
        "2603c88eaa0980581d07758461b777e4356dda5835198b51feea308d70f75450b71675c08c7d8302fd7539dd1ff2a11c"
        "b4258aa70d234436aa42b6a0615f3f915d55cc3b966b2716b36e4d1a06ce5e5d2ea3bee5a1270e8751da45b60b997b0f"
        "fdb0f9962fee4f03bee780ba0a845b1d9271421783ae6601a61ea2e342e4f2e8bc935a409ead19f221bd1b74e2964dd1"
        "9fc845f60efc09338b60b6b256d8cac889cca306cc370a0b18c8b886e95da0af5235fef4393020d2b7f3056904759042"
    ),
    "u": (
        "03ae5f3c3fa9eff1a50d7dbb8d2f60a1ea66ea712d50ae976ee34641a1cd0e51c4683da383e8595d6cb56a15d5fbc754"
        "3e07fbddd316217e01a391a18ef06dff"
    ),
    "S": (
        "f1036fecd017c8239c0d5af7e0fcf0d408b009e36411618a60b23aabbfc383397268231214baacdc94ca1c53f442fb51"
        "c1b027c318ae238e16414d60d1881b66486ade10ed02ba33d098f6ce9bcf1bb0c46ca2c47f2f174c59a9c61e2560899b"
        "83ef61131e6fb30b714f4e43b735c9fe6080477c1b83e4093e4d456b9bca492cf9339d45bc42e67ce6c02c243e49f5da"
        "42a869ec855780e84207b8a1ea6501c478aac0dfd3d22614f531a00d826b7954ae8b14a985a429315e6dd3664cf47181"
        "496a94329cde8005cae63c2f9ca4969bfe84001924037c446559bdbb9db9d4dd142fbcd75eef2e162c843065d99e8f05"
        "762c4db7abd9db203d41ac85a58c05bd4e2dbf822a934523d54e0653d376ce8b56dcb4527dddc1b994dc7509463a7468"
        "d7f02b1beb1685714ce1dd1e71808a137f788847b7c6b7bfa1364474b3b7e89478954f6a8e68d45b85a88e4ebfec1336"
        "8ec0891c3bc86cf50097880178d86135e728723458538858d715b7b247406222c1019f53603f016952d497100858824c"
    ),
    "K": (
        "5cbc219db052138ee1148c71cd4498963d682549ce91ca24f098468f06015beb6af245c2093f98c3651bca83ab8cab2b"
        "580bbf02184fefdf26142f73df95ac50"
    ),
    "M1": (
        "5f7c14ab57ed0e94fd1d78c6b4dd09ed7e340b7e05d419a9fd760f6b35e523d1310777a1ae1d2826f596f3a85116cc45"
        "7c7c964d4f44ded5559da818c88b617f"
    ),
    "M2": (
        "2fa0e81f5cb73b88fa0964270f321dd641f2227a5d805c40f1bfe96aaf6a19ffce8e23287965a39eab9d5a02215f89e1"
        "28177ed2c4f103e655a045531bcbf7ad"
    ),
}.items()}

PIN = "2718"


# The sender's side, written apart from the double.

def tlv(*items):
    out = b""
    for kind, value in items:
        chunks = [value[i:i + 255] for i in range(0, len(value), 255)] or [b""]
        out += b"".join(bytes([kind, len(chunk)]) + chunk for chunk in chunks)
    return out


def untlv(data):
    items, offset, last = {}, 0, None
    while offset < len(data):
        kind, length = data[offset], data[offset + 1]
        value = data[offset + 2:offset + 2 + length]
        items[kind] = items[kind] + value if kind == last else value
        last, offset = kind, offset + 2 + length
    return items


def derive(secret, salt, info):
    return HKDF(algorithm=hashes.SHA512(), length=32, salt=salt.encode(), info=info.encode()).derive(secret)


def public_bytes(key):
    if hasattr(key, "public_key"):
        key = key.public_key()
    return key.public_bytes(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)


class PairingRefused(Exception):
    def __init__(self, state, code, back_off=None):
        super().__init__("state %d, error %d" % (state, code))
        self.state, self.code, self.back_off = state, code, back_off


class BadSignature(Exception):
    pass


class SrpSender:
    """SRP-6a, the sender's side, hashing A, B and S padded or stripped."""

    N, g, width = hapreceiver.N_3072, 5, 384

    def __init__(self, password, padded=True, a=None):
        self.password, self.padded = password, padded
        self.a = int.from_bytes(a or os.urandom(32), "big")
        self.A = pow(self.g, self.a, self.N)

    @staticmethod
    def H(*parts):
        return hashlib.sha512(b"".join(parts)).digest()

    def wire(self, number):
        length = self.width if self.padded else max(1, (number.bit_length() + 7) // 8)
        return number.to_bytes(length, "big")

    def proof(self, salt, B_bytes, user=b"Pair-Setup"):
        B = int.from_bytes(B_bytes, "big")
        full = lambda n: n.to_bytes(self.width, "big")  # noqa: E731
        k = int.from_bytes(self.H(full(self.N), full(self.g)), "big")
        u = int.from_bytes(self.H(full(self.A), full(B)), "big")
        x = int.from_bytes(self.H(salt, self.H(user + b":" + self.password.encode())), "big")
        S = pow((B - k * pow(self.g, x, self.N)) % self.N, self.a + u * x, self.N)
        self.K = self.H(self.wire(S))
        self.M1 = self.m1(user, salt, self.wire(self.A), self.wire(B), self.K)
        return full(self.A), self.M1

    def m1(self, user, salt, A, B, K):
        xor = bytes(p ^ q for p, q in zip(self.H(self.N.to_bytes(self.width, "big")), self.H(b"\x05")))
        return self.H(xor, self.H(user), salt, A, B, K)

    def expected_m2(self):
        return self.H(self.wire(self.A), self.M1, self.K)


class Channel:
    """The sender's framing of the encrypted channel."""

    def __init__(self, write_key, read_key):
        self.write, self.read = ChaCha20Poly1305(write_key), ChaCha20Poly1305(read_key)
        self.sent = self.received = 0
        self.pending = b""

    def wrap(self, data):
        out = b""
        while data:
            frame, data = data[:1024], data[1024:]
            size = len(frame).to_bytes(2, "little")
            out += size + self.write.encrypt(bytes(4) + self.sent.to_bytes(8, "little"), frame, size)
            self.sent += 1
        return out

    def unwrap(self, data):
        self.pending += data
        out = b""
        while len(self.pending) >= 2:
            size = int.from_bytes(self.pending[:2], "little")
            if len(self.pending) < 2 + size + 16:
                break
            out += self.read.decrypt(bytes(4) + self.received.to_bytes(8, "little"),
                                     self.pending[2:2 + size + 16], self.pending[:2])
            self.received += 1
            self.pending = self.pending[2 + size + 16:]
        return out


def split_message(buffer):
    if b"\r\n\r\n" not in buffer:
        return None
    head, rest = buffer.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
    length = int(headers.get("content-length", 0))
    if len(rest) < length:
        return None
    return lines[0], headers, rest[:length], rest[length:]


class Sender:
    """One connection to the receiver, plain until a channel is set."""

    def __init__(self, port, timeout=5.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.channel = None
        self.buffer = b""
        self.cseq = 0

    def close(self):
        self.sock.close()

    def encrypt_with(self, secret):
        self.secret = secret
        self.channel = Channel(derive(secret, "Control-Salt", "Control-Write-Encryption-Key"),
                               derive(secret, "Control-Salt", "Control-Read-Encryption-Key"))

    def request(self, method, path, body=b"", headers=None, protocol="HTTP/1.1", cseq=True):
        self.cseq += 1
        lines = ["%s %s %s" % (method, path, protocol)] + (["CSeq: %d" % self.cseq] if cseq else []) + \
            ["User-Agent: AirPlay/550.10", "Content-Length: %d" % len(body)]
        lines += ["%s: %s" % item for item in (headers or {}).items()]
        data = ("\r\n".join(lines) + "\r\n\r\n").encode() + body
        self.sock.sendall(self.channel.wrap(data) if self.channel else data)
        while True:
            parsed = split_message(self.buffer)
            if parsed:
                start, answer_headers, answer_body, self.buffer = parsed
                self.last_head = (start, answer_headers)
                return int(start.split(" ")[1]), answer_headers, answer_body
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the receiver closed the connection")
            self.buffer += self.channel.unwrap(chunk) if self.channel else chunk

    def rtsp(self, method, path, plist=None):
        body = plistlib.dumps(plist, fmt=plistlib.FMT_BINARY) if plist is not None else b""
        headers = {"Content-Type": "application/x-apple-binary-plist"} if plist is not None else {}
        headers.update({"DACP-ID": "14F5A6B7C8D9E0F1", "Active-Remote": "1986535575",
                        "Client-Instance": "14F5A6B7C8D9E0F1"})
        return self.request(method, path, body, headers, protocol="RTSP/1.0")

    def hap(self, path, hkp, *items):
        status, _, body = self.request("POST", path, tlv(*items),
                                       {"Content-Type": "application/octet-stream", "X-Apple-HKP": str(hkp)})
        if status != 200:
            return status, {}
        return status, untlv(body)


def refused(answer):
    items = answer
    if 7 in items:
        back_off = int.from_bytes(items[8], "little") if 8 in items else None
        raise PairingRefused(items[6][0], items[7][0], back_off)


def pair_transient(sender, padded=True):
    status, m2 = sender.hap("/pair-setup", 4, (0, b"\x00"), (6, b"\x01"), (19, b"\x10"))
    if status != 200:
        return status
    refused(m2)
    sender.srp_public = m2[3]
    srp = SrpSender("3939", padded)
    A, M1 = srp.proof(m2[2], m2[3])
    _, m4 = sender.hap("/pair-setup", 4, (6, b"\x03"), (3, A), (4, M1))
    refused(m4)
    if m4[4] != srp.expected_m2():
        raise BadSignature("M2 proof")
    sender.encrypt_with(srp.K)
    return 200


def pair_pin(sender, pin, padded=True, check_signature=True):
    """PIN pairing, M1-M6; returns what a sender keeps."""
    sender.request("POST", "/pair-pin-start")
    _, m2 = sender.hap("/pair-setup", 3, (0, b"\x00"), (6, b"\x01"))
    refused(m2)
    srp = SrpSender(pin, padded)
    A, M1 = srp.proof(m2[2], m2[3])
    _, m4 = sender.hap("/pair-setup", 3, (6, b"\x03"), (3, A), (4, M1))
    refused(m4)
    if m4[4] != srp.expected_m2():
        raise BadSignature("M2 proof")
    ours, our_id = Ed25519PrivateKey.generate(), b"8C1F6E2A-3B4D-4E5F-9A0B-1C2D3E4F5A6B"
    key = derive(srp.K, "Pair-Setup-Encrypt-Salt", "Pair-Setup-Encrypt-Info")
    x = derive(srp.K, "Pair-Setup-Controller-Sign-Salt", "Pair-Setup-Controller-Sign-Info")
    inner = tlv((1, our_id), (3, public_bytes(ours)), (10, ours.sign(x + our_id + public_bytes(ours))))
    _, m6 = sender.hap("/pair-setup", 3, (6, b"\x05"),
                       (5, ChaCha20Poly1305(key).encrypt(b"\0\0\0\0PS-Msg05", inner, None)))
    refused(m6)
    inner = untlv(ChaCha20Poly1305(key).decrypt(b"\0\0\0\0PS-Msg06", m6[5], None))
    signed = derive(srp.K, "Pair-Setup-Accessory-Sign-Salt", "Pair-Setup-Accessory-Sign-Info") + inner[1] + inner[3]
    if check_signature:
        try:
            Ed25519PublicKey.from_public_bytes(inner[3]).verify(inner[10], signed)
        except InvalidSignature:
            raise BadSignature("M6")
    return {"receiver_id": inner[1], "receiver_key": inner[3], "key": ours, "id": our_id}


def pair_verify(sender, credentials):
    ephemeral = X25519PrivateKey.generate()
    ours = public_bytes(ephemeral)
    _, m2 = sender.hap("/pair-verify", 3, (6, b"\x01"), (3, ours))
    refused(m2)
    shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(m2[3]))
    key = derive(shared, "Pair-Verify-Encrypt-Salt", "Pair-Verify-Encrypt-Info")
    inner = untlv(ChaCha20Poly1305(key).decrypt(b"\0\0\0\0PV-Msg02", m2[5], None))
    if inner[1] != credentials["receiver_id"]:
        raise BadSignature("another receiver")
    try:
        Ed25519PublicKey.from_public_bytes(credentials["receiver_key"]).verify(inner[10], m2[3] + inner[1] + ours)
    except InvalidSignature:
        raise BadSignature("verify M2")
    signature = credentials["key"].sign(ours + credentials["id"] + m2[3])
    sealed = ChaCha20Poly1305(key).encrypt(b"\0\0\0\0PV-Msg03", tlv((1, credentials["id"]), (10, signature)), None)
    _, m4 = sender.hap("/pair-verify", 3, (6, b"\x03"), (5, sealed))
    refused(m4)
    sender.encrypt_with(shared)
    return shared


class EventListener:
    """The sender's end of the event channel: answers what the receiver asks,
    unless told to stay silent."""

    def __init__(self, port, secret, answer=True):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        # Roles reversed: the sender writes with the read key.
        self.channel = Channel(derive(secret, "Events-Salt", "Events-Read-Encryption-Key"),
                               derive(secret, "Events-Salt", "Events-Write-Encryption-Key"))
        self.answer, self.asked = answer, []
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        buffer = b""
        self.sock.settimeout(None)
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return
                buffer += self.channel.unwrap(chunk)
                while (parsed := split_message(buffer)) is not None:
                    start, headers, body, buffer = parsed
                    self.asked.append((start, headers, plistlib.loads(body) if body else None))
                    if self.answer:
                        reply = "RTSP/1.0 200 OK\r\nCSeq: %s\r\nAudio-Latency: 0\r\nContent-Length: 0\r\n\r\n"
                        self.sock.sendall(self.channel.wrap((reply % headers["cseq"]).encode()))
        except OSError:
            return

    def close(self):
        self.sock.close()


# The tests.

class KnownAnswerTest(unittest.TestCase):
    """The double's primitives against published vectors."""

    def test_srp_follows_the_homekit_adk_vector_in_both_paddings(self):
        v = ADK_SRP
        for padding in ("padded", "stripped"):
            with self.subTest(padding=padding):
                srp = hapreceiver.SrpServer("alice", "password123", salt=v["salt"], b=v["b"], padding=padding)
                self.assertEqual(srp.v.to_bytes(384, "big"), v["v"])
                self.assertEqual(srp.public, v["B"])
                self.assertTrue(srp.process(v["A"]))
                self.assertEqual(srp.K, v["K"])
                self.assertEqual(srp.expected_m1(), v["M1"])
                self.assertEqual(srp.verify(v["M1"]), v["M2"])
                self.assertIsNone(srp.verify(v["M1"][:-1] + bytes([v["M1"][-1] ^ 1])))
        # The sender's side of the proofs, from the same values.
        sender = SrpSender("password123")
        self.assertEqual(sender.m1(b"alice", v["salt"], v["A"], v["B"], v["K"]), v["M1"])
        self.assertEqual(hashlib.sha512(v["S"]).digest(), v["K"])

    def test_chacha20_poly1305_rfc8439_2_8_2(self):
        key = bytes(range(0x80, 0xA0))
        nonce = bytes.fromhex("070000004041424344454647")
        aad = bytes.fromhex("50515253c0c1c2c3c4c5c6c7")
        plaintext = (b"Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
                     b"sunscreen would be it.")
        expected = bytes.fromhex(
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
            "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
            "3ff4def08e4b7a9de576d26586cec64b6116" "1ae10b594f09e26a7e902ecbd0600691")
        self.assertEqual(hapreceiver.seal(key, nonce, plaintext, aad), expected)
        self.assertEqual(hapreceiver.open_sealed(key, nonce, expected, aad), plaintext)
        with self.assertRaises(Exception):
            hapreceiver.open_sealed(key, nonce, expected[:-1] + bytes([expected[-1] ^ 1]), aad)

    def test_ed25519_rfc8032_7_1_test_2(self):
        secret = bytes.fromhex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
        public = bytes.fromhex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
        signature = bytes.fromhex(
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")
        double = HapReceiver(seed=secret)
        self.assertEqual(double.public_key, public)
        self.assertEqual(double.identity.sign(b"\x72"), signature)

    def test_x25519_rfc7748_5_2_and_6_1(self):
        scalar = bytes.fromhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d")
        point = bytes.fromhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")
        self.assertEqual(X25519PrivateKey.from_private_bytes(scalar).exchange(X25519PublicKey.from_public_bytes(point)),
                         bytes.fromhex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"))
        alice = X25519PrivateKey.from_private_bytes(
            bytes.fromhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"))
        bob = X25519PrivateKey.from_private_bytes(
            bytes.fromhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"))
        self.assertEqual(hapreceiver.raw_public(alice),
                         bytes.fromhex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"))
        self.assertEqual(hapreceiver.raw_public(bob),
                         bytes.fromhex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"))
        self.assertEqual(alice.exchange(bob.public_key()),
                         bytes.fromhex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"))

    def test_hkdf_sha512_kullo_vector(self):
        okm = hapreceiver.hkdf_sha512(b"\x0b" * 22, bytes(range(13)), bytes(range(0xF0, 0xFA)), length=42)
        self.assertEqual(okm, bytes.fromhex(
            "832390086cda71fb47625bb5ceb168e4c8e26a1a16ed34d9fc7fe92c1481579338da362cb8d9f925d7cb"))

    def test_tlv8_fragments_long_values_and_joins_them(self):
        value = bytes(range(256)) + bytes(44)
        encoded = hapreceiver.tlv_encode([(3, value), (6, b"\x02"), (7, b"")])
        self.assertEqual(encoded[:2], b"\x03\xff")
        self.assertEqual(encoded[257:259], b"\x03\x2d")
        self.assertEqual(hapreceiver.tlv_decode(encoded), {3: value, 6: b"\x02", 7: b""})
        self.assertEqual(untlv(encoded)[3], value)
        with self.assertRaises(ValueError):
            hapreceiver.tlv_decode(b"\x03\x05abc")

    def test_frames_split_at_1024_with_a_counter_per_direction(self):
        write, read = os.urandom(32), os.urandom(32)
        double = hapreceiver.FrameCipher(read_key=read, write_key=write)
        sender = Channel(write_key=read, read_key=write)
        payload = os.urandom(2500)
        sealed = double.encrypt(payload)
        lengths, offset = [], 0
        while offset < len(sealed):
            size = int.from_bytes(sealed[offset:offset + 2], "little")
            lengths.append(size)
            offset += 2 + size + 16
        self.assertEqual(lengths, [1024, 1024, 452])
        self.assertEqual(sender.unwrap(sealed[:700]) + sender.unwrap(sealed[700:]), payload)
        opened, rest = double.decrypt(sender.wrap(b"first") + sender.wrap(b"second")[:5])
        self.assertEqual((opened, len(rest)), (b"first", 5))
        forged = bytearray(sender.wrap(b"third"))
        forged[-1] ^= 1
        with self.assertRaises(Exception):
            double.decrypt(bytes(rest) + bytes(forged))


class DoubleTestCase(unittest.TestCase):
    def receiver(self, **options):
        double = HapReceiver(pin=PIN, **options).start()
        self.addCleanup(double.stop)
        return double

    def connect(self, double, timeout=5.0):
        sender = Sender(double.port, timeout)
        self.addCleanup(sender.close)
        return sender

    def setup_session(self, sender, secret, answer_events=True):
        status, _, body = sender.rtsp("SETUP", "rtsp://127.0.0.1/1", {
            "deviceID": "AA:BB:CC:DD:EE:FF", "sessionUUID": "6C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F",
            "timingProtocol": "NTP", "timingPort": 50000, "model": "Tormalune", "osName": "Linux",
            "sourceVersion": "550.10"})
        self.assertEqual(status, 200)
        answer = plistlib.loads(body)
        self.assertGreater(answer["timingPort"], 0)
        events = EventListener(answer["eventPort"], secret, answer=answer_events)
        self.addCleanup(events.close)
        return events


class PairingTest(DoubleTestCase):

    def test_transient_pairing_then_a_url_plays_on_the_encrypted_channel(self):
        double = self.receiver(duration=30.0)
        sender = self.connect(double)
        sender.request("POST", "/pair-pin-start")
        self.assertEqual(pair_transient(sender), 200)
        events = self.setup_session(sender, sender.secret)
        wait_until(lambda: double.events and double.events[0]["answered"], what="the answered event request")
        self.assertEqual(events.asked[0][0], "POST /command RTSP/1.0")
        self.assertEqual(double.events[0]["status"], 200)
        self.assertEqual(double.events[0]["protocol"], "RTSP/1.0")
        self.assertEqual(sender.rtsp("POST", "/feedback")[0], 200)
        self.assertEqual(sender.rtsp("RECORD", "rtsp://127.0.0.1/1")[0], 200)
        play = {"Content-Location": "https://127.0.0.1/clip.mp4", "Start-Position-Seconds": 12.5,
                "uuid": "0b8e0f43-8c44-4a4b-9b77-3d4b1a2c5e6f", "streamType": 1, "mediaType": "file", "rate": 1,
                "volume": 1}
        status, _, _ = sender.request("POST", "/play", plistlib.dumps(play, fmt=plistlib.FMT_BINARY), {
            "Content-Type": "application/x-apple-binary-plist",
            "X-Apple-Session-ID": "0b8e0f43-8c44-4a4b-9b77-3d4b1a2c5e6f", "X-Apple-Stream-ID": "1"})
        self.assertEqual(status, 200)
        self.assertEqual(double.location, "https://127.0.0.1/clip.mp4")
        self.assertEqual(sender.request("PUT", "/setProperty?actionAtItemEnd",
                                        plistlib.dumps({"value": 0}, fmt=plistlib.FMT_BINARY),
                                        {"Content-Type": "application/x-apple-binary-plist"})[0], 200)
        self.assertEqual(sender.request("POST", "/rate?value=1.000000")[0], 200)
        first = plistlib.loads(sender.request("GET", "/playback-info")[2])
        self.assertEqual((first["duration"], first["rate"]), (30.0, 1.0))
        self.assertGreaterEqual(first["position"], 12.5)
        wait_until(lambda: plistlib.loads(sender.request("GET", "/playback-info")[2])["position"] > first["position"],
                   what="the position to advance")
        self.assertEqual(sender.request("POST", "/scrub?position=20.000000")[0], 200)
        self.assertEqual(sender.request("POST", "/rate?value=0.000000")[0], 200)
        self.assertAlmostEqual(plistlib.loads(sender.request("GET", "/playback-info")[2])["position"], 20.0, places=1)
        self.assertEqual(sender.request("POST", "/stop")[0], 200)
        self.assertEqual(sender.rtsp("TEARDOWN", "rtsp://127.0.0.1/1")[0], 200)
        # Pairing in the clear, then everything encrypted.
        paths = [(r["path"], r["encrypted"]) for r in double.requests]
        self.assertEqual(paths[:3], [("/pair-pin-start", False), ("/pair-setup", False), ("/pair-setup", False)])
        self.assertTrue(all(encrypted for _, encrypted in paths[3:]))
        self.assertEqual(double.requests[1]["headers"]["x-apple-hkp"], "4")
        self.assertEqual(double.sessions[0]["setup"]["timingProtocol"], "NTP")
        self.assertTrue(double.sessions[0]["torn_down"])

    def test_pin_pairing_then_verify_on_a_new_connection_and_play(self):
        double = self.receiver()
        credentials = pair_pin(self.connect(double), PIN)
        self.assertEqual(double.pin_shown, 1)
        self.assertEqual(credentials["receiver_key"], double.public_key)
        self.assertEqual(credentials["receiver_id"], double.device_id.encode())
        self.assertIn(credentials["id"], double.controllers)
        sender = self.connect(double)
        secret = pair_verify(sender, credentials)
        self.setup_session(sender, secret)
        self.assertEqual(sender.request("POST", "/play", plistlib.dumps(
            {"Content-Location": "https://127.0.0.1/a.mp4", "Start-Position-Seconds": 0.0}),
            {"Content-Type": "application/x-apple-binary-plist"})[0], 200)
        self.assertEqual(double.requests_to("POST", "/pair-verify")[-1]["controller"], credentials["id"])
        self.assertTrue(double.requests_to("POST", "/play")[0]["encrypted"])

    def test_wrong_pin_is_error_2_at_m4_and_repeated_ones_bring_back_off(self):
        double = self.receiver(back_off_after=2, back_off=45)
        for _ in range(2):
            with self.assertRaises(PairingRefused) as refusal:
                pair_pin(self.connect(double), "0000")
            self.assertEqual((refusal.exception.state, refusal.exception.code), (4, 2))
        with self.assertRaises(PairingRefused) as refusal:
            pair_pin(self.connect(double), PIN)
        self.assertEqual((refusal.exception.state, refusal.exception.code, refusal.exception.back_off), (2, 3, 45))

    def test_refusals_at_m1(self):
        for refusal, code, back_off in [("back-off", 3, 30), ("max-peers", 4, None), ("busy", 7, None)]:
            with self.subTest(refusal=refusal):
                double = self.receiver(setup_refusal=refusal)
                with self.assertRaises(PairingRefused) as caught:
                    pair_pin(self.connect(double), PIN)
                self.assertEqual((caught.exception.state, caught.exception.code, caught.exception.back_off),
                                 (2, code, back_off))

    def test_transient_refused_with_470_leaves_pin_pairing(self):
        double = self.receiver(transient=False)
        self.assertEqual(pair_transient(self.connect(double)), 470)
        credentials = pair_pin(self.connect(double), PIN)
        pair_verify(self.connect(double), credentials)

    def test_a_password_receiver_refuses_transient_pairing_and_pairs_with_its_password(self):
        double = self.receiver(password="open sesame")
        self.assertEqual(int(double.txt()["flags"], 16) & 0x80, 0x80)
        info = plistlib.loads(self.connect(double).request("GET", "/info")[2])
        self.assertEqual(info["statusFlags"] & 0x80, 0x80)
        self.assertEqual(pair_transient(self.connect(double)), 470)
        with self.assertRaises(PairingRefused):
            pair_pin(self.connect(double), PIN)
        credentials = pair_pin(self.connect(double), "open sesame")
        pair_verify(self.connect(double), credentials)

    def test_a_forgotten_controller_is_refused_at_verify(self):
        double = self.receiver()
        credentials = pair_pin(self.connect(double), PIN)
        double.forget_controllers()
        with self.assertRaises(PairingRefused) as caught:
            pair_verify(self.connect(double), credentials)
        self.assertEqual((caught.exception.state, caught.exception.code), (4, 2))

    def test_a_sender_that_checks_signatures_sees_forged_ones(self):
        for option, step in [("bad_setup_signature", "M6"), ("bad_verify_signature", "verify M2")]:
            with self.subTest(option=option):
                double = self.receiver(**{option: True})
                if step == "M6":
                    with self.assertRaisesRegex(BadSignature, step):
                        pair_pin(self.connect(double), PIN)
                    # Unchecked, the pairing would have gone through.
                    pair_pin(self.connect(double), PIN, check_signature=False)
                else:
                    credentials = pair_pin(self.connect(double), PIN)
                    with self.assertRaisesRegex(BadSignature, step):
                        pair_verify(self.connect(double), credentials)

    def test_verify_refuses_unknown_controllers(self):
        double = self.receiver()
        credentials = pair_pin(self.connect(double), PIN)
        stranger = dict(credentials, key=Ed25519PrivateKey.generate())
        with self.assertRaises(PairingRefused) as caught:
            pair_verify(self.connect(double), stranger)
        self.assertEqual((caught.exception.state, caught.exception.code), (4, 2))
        unknown = dict(credentials, id=b"someone-else")
        with self.assertRaises(PairingRefused):
            pair_verify(self.connect(double), unknown)

    def test_srp_padding_must_match_when_b_has_a_leading_zero(self):
        # (receiver hashes, receiver sends B, sender hashes padded): pairs?
        cases = [("padded", "padded", True, True), ("padded", "padded", False, False),
                 ("stripped", "stripped", False, True), ("stripped", "stripped", True, False),
                 ("stripped", "padded", False, True), ("stripped", "padded", True, False)]
        for hashed, sent, sender_padded, pairs in cases:
            with self.subTest(hashed=hashed, sent=sent, sender_padded=sender_padded):
                double = self.receiver(srp_padding=hashed, srp_wire=sent, srp_short_b=True)
                sender = self.connect(double)
                if pairs:
                    self.assertEqual(pair_transient(sender, padded=sender_padded), 200)
                else:
                    with self.assertRaises(PairingRefused) as caught:
                        pair_transient(sender, padded=sender_padded)
                    self.assertEqual((caught.exception.state, caught.exception.code), (4, 2))
                self.assertEqual(len(sender.srp_public), 384 if sent == "padded" else 383)
                self.assertEqual(sender.srp_public[0] == 0, sent == "padded")

    def test_playback_needs_the_encrypted_channel(self):
        double = self.receiver()
        sender = self.connect(double)
        self.assertEqual(sender.request("POST", "/play", plistlib.dumps({"Content-Location": "x"}))[0], 403)
        self.assertEqual(sender.request("GET", "/playback-info")[0], 403)

    def test_a_forged_frame_ends_the_connection(self):
        double = self.receiver()
        sender = self.connect(double)
        pair_transient(sender)
        sender.channel.write = ChaCha20Poly1305(os.urandom(32))
        with self.assertRaises(ConnectionError):
            sender.request("GET", "/playback-info")
        wait_until(lambda: double.dropped, what="the double to note the forged frame")
        self.assertIn("InvalidTag", double.dropped[0])

    def test_info_tells_features_and_flags(self):
        for kind, features, flags in [("appletv", 0x3C155FDE5A7FDFD5, 0x244), ("tv", 0x38BCB46007F8AD0, 0x244),
                                      ("roku", 0x10BCF46007F8AD0, 0x644), ("legacy", 0x1E5A7FFFF7, 0x8)]:
            with self.subTest(kind=kind):
                double = self.receiver(kind=kind)
                info = plistlib.loads(self.connect(double).request("GET", "/info")[2])
                self.assertEqual((info["features"], info["statusFlags"]), (features, flags))
                txt = double.txt()
                self.assertEqual(txt["deviceid"], double.device_id)
                self.assertEqual("pk" in txt, kind != "legacy")


class EventChannelTest(DoubleTestCase):

    def test_the_receiver_asks_the_senders_timing_port_for_the_time(self):
        responder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(responder.close)
        responder.bind(("127.0.0.1", 0))
        responder.settimeout(5)
        double = self.receiver()
        sender = self.connect(double)
        pair_transient(sender)
        status, _, _ = sender.rtsp("SETUP", "rtsp://127.0.0.1/1", {
            "deviceID": "AA:BB:CC:DD:EE:FF", "sessionUUID": "6C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F",
            "timingProtocol": "NTP", "timingPort": responder.getsockname()[1]})
        self.assertEqual(status, 200)
        query, where = responder.recvfrom(256)
        self.assertEqual((len(query), query[0], query[1]), (32, 0x80, 0xD2))
        # Answered as a sender does: its send time back as our origin.
        responder.sendto(bytes([0x80, 0xD3]) + query[2:4] + bytes(4) + query[24:32] + bytes(16), where)
        wait_until(lambda: double.sessions[0]["timing_replies"], what="the reply to be recorded")
        self.assertTrue(double.sessions[0]["timing_replies"][0]["origin_matches"])

    def test_unanswered_event_request_drops_the_session(self):
        double = self.receiver(event_deadline=0.5)
        sender = self.connect(double)
        pair_transient(sender)
        events = self.setup_session(sender, sender.secret, answer_events=False)
        wait_until(lambda: double.dropped, what="the session to be dropped")
        self.assertIn("unanswered", double.dropped[0])
        self.assertEqual(len(events.asked), 1)
        with self.assertRaises((ConnectionError, OSError)):
            sender.request("GET", "/playback-info")

    def test_answered_event_requests_keep_the_session(self):
        double = self.receiver(event_deadline=0.5)
        sender = self.connect(double)
        pair_transient(sender)
        self.setup_session(sender, sender.secret)
        wait_until(lambda: double.event_channels, what="the event channel")
        record = double.send_event("POST", "/command", {"type": "playbackState"})
        wait_until(lambda: record["answered"], what="the answer")
        self.assertEqual(record["headers"]["audio-latency"], "0")
        wait_until(lambda: all(e["answered"] for e in double.events), what="every answer")
        self.assertEqual(sender.request("GET", "/playback-info")[0], 200)
        self.assertEqual(double.dropped, [])


class FaultTest(DoubleTestCase):

    def paired(self, **options):
        double = self.receiver(**options)
        sender = self.connect(double, timeout=options.pop("timeout", 5.0) if "timeout" in options else 5.0)
        pair_transient(sender)
        return double, sender

    def play(self, sender):
        return sender.request("POST", "/play", plistlib.dumps({"Content-Location": "https://127.0.0.1/a.mp4",
                                                               "Start-Position-Seconds": 3.0}),
                              {"Content-Type": "application/x-apple-binary-plist"})[0]

    def test_playback_info_answering_500(self):
        double, sender = self.paired(playback_info_status=500)
        self.assertEqual(self.play(sender), 200)
        self.assertEqual(sender.request("GET", "/playback-info")[0], 500)
        double.playback_info_status = None
        self.assertEqual(sender.request("GET", "/playback-info")[0], 200)

    def test_play_refused_with_500_before_it_is_taken(self):
        double, sender = self.paired(play_failures=2)
        self.assertEqual([self.play(sender) for _ in range(3)], [500, 500, 200])
        self.assertEqual(len(double.requests_to("POST", "/play")), 3)

    def test_session_dropped_mid_play(self):
        for how in ("on demand", "after play"):
            with self.subTest(how=how):
                double, sender = self.paired(drop_after_play=0.2 if how == "after play" else None)
                self.assertEqual(self.play(sender), 200)
                if how == "on demand":
                    double.drop_session()
                wait_until(lambda: double.dropped, what="the drop")
                with self.assertRaises((ConnectionError, OSError)):
                    sender.request("GET", "/playback-info")

    def test_no_answer_within_the_senders_deadline(self):
        double = self.receiver(stall={"/playback-info": float("inf")})
        sender = self.connect(double, timeout=0.5)
        pair_transient(sender)
        with self.assertRaises(socket.timeout):
            sender.request("GET", "/playback-info")
        self.assertEqual(double.requests_to("GET", "/playback-info")[0]["status"], None)


class MannersTest(DoubleTestCase):
    """The manners of receivers written by others, one by one, read from the
    wire by the sender written here."""

    def test_pairing_is_taken_only_in_the_framings_a_manner_allows(self):
        http, rtsp, rtsp_without_cseq = ("HTTP/1.1", True), ("RTSP/1.0", True), ("RTSP/1.0", False)
        cases = [
            ((), {http: 200, rtsp: 200}),
            (("pairing_over_rtsp_only",), {http: 404, rtsp: 200, rtsp_without_cseq: 404}),
            (("pairing_over_http_only",), {http: 200, rtsp: 404}),
            (("silent_to_http_pairing",), {http: None, rtsp: 200}),
        ]
        for kind in ("appletv", "legacy"):
            for manners, expected in cases:
                for (protocol, cseq), status in expected.items():
                    with self.subTest(kind=kind, manners=manners, protocol=protocol, cseq=cseq):
                        double = self.receiver(kind=kind, manners=manners)
                        sender = self.connect(double, timeout=1.0)
                        if status is None:
                            with self.assertRaises(socket.timeout):
                                sender.request("POST", "/pair-pin-start", protocol=protocol, cseq=cseq)
                            self.assertEqual(double.pin_shown, 0)
                            continue
                        answer = sender.request("POST", "/pair-pin-start", protocol=protocol, cseq=cseq)[0]
                        self.assertEqual(answer, status)
                        self.assertEqual(double.pin_shown, 1 if status == 200 else 0)

    def test_session_requests_taken_only_over_http_where_that_is_the_manner(self):
        double = self.receiver(manners=["session_over_http_only"], require_pairing=False)
        sender = self.connect(double)
        for method, path in (("SETUP", "rtsp://127.0.0.1/1"), ("RECORD", "rtsp://127.0.0.1/1"),
                             ("POST", "/feedback"), ("TEARDOWN", "rtsp://127.0.0.1/1")):
            self.assertEqual(sender.rtsp(method, path)[0], 404, method)
        self.assertEqual(sender.request("POST", "/feedback")[0], 200)
        self.assertEqual(self.connect(self.receiver(require_pairing=False)).rtsp("POST", "/feedback")[0], 200)

    def test_bodyless_answers_carry_no_length_and_keep_the_connection(self):
        double = self.receiver(manners=["bodyless_answers"])
        sender = self.connect(double)
        for protocol in ("HTTP/1.1", "RTSP/1.0"):
            self.assertEqual(sender.request("POST", "/pair-pin-start", protocol=protocol)[0], 200)
            start, headers = sender.last_head
            self.assertEqual(start, protocol + " 200 OK")
            self.assertEqual(headers, {"cseq": str(sender.cseq), "server": hapreceiver.SERVER})
        # On the same connection, an answer with a body says its length.
        status, headers, body = sender.request("GET", "/info")
        self.assertEqual((status, int(headers["content-length"])), (200, len(body)))
        self.assertIn("content-length", self.connect(self.receiver()).request("POST", "/pair-pin-start")[1])

    def test_play_needs_a_uuid_and_a_scrub_plays_where_those_are_the_manners(self):
        play = {"Content-Location": "https://127.0.0.1/clip.mp4", "Start-Position-Seconds": 2.0}
        for manners, without_uuid, rate_after_scrub in (((), 200, 0.0),
                                                        (("uuid_required", "scrub_plays"), 400, 1.0)):
            with self.subTest(manners=manners):
                double = self.receiver(manners=manners, require_pairing=False)
                sender = self.connect(double)
                for body, status in ((play, without_uuid), (dict(play, uuid="3F2A1B0C"), 200)):
                    self.assertEqual(sender.request("POST", "/play", plistlib.dumps(body, fmt=plistlib.FMT_BINARY),
                                                    {"Content-Type": "application/x-apple-binary-plist"})[0], status)
                sender.request("POST", "/rate?value=0")
                sender.request("POST", "/scrub?position=9")
                self.assertEqual(double.rate, rate_after_scrub)
                self.assertGreaterEqual(double.position(), 9.0)

    def test_a_rate_other_than_play_and_pause_plays_at_one_where_that_is_the_manner(self):
        play = {"Content-Location": "https://127.0.0.1/clip.mp4", "Start-Position-Seconds": 2.0, "uuid": "3F2A1B0C"}
        for manners, rates in (((), (2.0, 0.0, 0.5)), (("normal_rate_only",), (1.0, 0.0, 1.0))):
            with self.subTest(manners=manners):
                double = self.receiver(manners=manners, require_pairing=False)
                sender = self.connect(double)
                sender.request("POST", "/play", plistlib.dumps(play, fmt=plistlib.FMT_BINARY),
                               {"Content-Type": "application/x-apple-binary-plist"})
                for asked, plays in zip(("2", "0", "0.5"), rates):
                    self.assertEqual(sender.request("POST", "/rate?value=" + asked)[0], 200)
                    self.assertEqual(double.rate, plays)

    def test_an_unknown_manner_is_refused(self):
        with self.assertRaises(ValueError):
            HapReceiver(manners=["no_such_manner"])


class LegacyTest(DoubleTestCase):
    """Legacy PIN pairing: SRP-2048/SHA-1, AES-GCM, AES-CTR verify, then plain HTTP."""

    def pair(self, double, pin):
        sender = self.connect(double)
        sender.request("POST", "/pair-pin-start")
        seed = os.urandom(32)
        user = "9F2C4A1B7E3D5C60"

        def step(**fields):
            status, _, body = sender.request("POST", "/pair-setup-pin", plistlib.dumps(fields, fmt=plistlib.FMT_BINARY),
                                             {"Content-Type": "application/x-apple-binary-plist"})
            return status, plistlib.loads(body) if body else None

        _, first = step(method="pin", user=user)
        N, g = hapreceiver.N_2048, 2
        H = lambda *parts: hashlib.sha1(b"".join(parts)).digest()  # noqa: E731
        minimal = lambda n: n.to_bytes(max(1, (n.bit_length() + 7) // 8), "big")  # noqa: E731
        full = lambda n: n.to_bytes(256, "big")  # noqa: E731
        a = int.from_bytes(os.urandom(32), "big")
        A, B, salt = pow(g, a, N), int.from_bytes(first["pk"], "big"), first["salt"]
        k = int.from_bytes(H(full(N), full(g)), "big")
        u = int.from_bytes(H(full(A), full(B)), "big")
        x = int.from_bytes(H(salt, H(user.encode() + b":" + pin.encode())), "big")
        S = minimal(pow((B - k * pow(g, x, N)) % N, a + u * x, N))
        K = H(S, b"\0\0\0\0") + H(S, b"\0\0\0\1")
        xor = bytes(p ^ q for p, q in zip(H(minimal(N)), H(b"\x02")))
        M1 = H(xor, H(user.encode()), salt, minimal(A), minimal(B), K)
        status, second = step(pk=minimal(A), proof=M1)
        if status != 200:
            return status, None
        self.assertEqual(second["proof"], H(minimal(A), M1, K))
        signer = Ed25519PrivateKey.from_private_bytes(seed)
        aes_key = hashlib.sha512(b"Pair-Setup-AES-Key" + K).digest()[:16]
        iv = bytearray(hashlib.sha512(b"Pair-Setup-AES-IV" + K).digest()[:16])
        iv[-1] = (iv[-1] + 1) & 0xFF
        sealed = AESGCM(aes_key).encrypt(bytes(iv), public_bytes(signer), None)
        status, _ = step(epk=sealed[:32], authTag=sealed[32:])
        return status, seed

    def verify(self, double, seed):
        sender = self.connect(double)
        signer = Ed25519PrivateKey.from_private_bytes(seed)
        ephemeral = X25519PrivateKey.from_private_bytes(seed)
        ours = public_bytes(ephemeral)
        status, _, body = sender.request("POST", "/pair-verify", b"\x01\0\0\0" + ours + public_bytes(signer),
                                         {"Content-Type": "application/octet-stream"})
        self.assertEqual(status, 200)
        theirs, their_key = body[:32], body[32:]
        shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(theirs))
        key = hashlib.sha512(b"Pair-Verify-AES-Key" + shared).digest()[:16]
        iv = hashlib.sha512(b"Pair-Verify-AES-IV" + shared).digest()[:16]
        stream = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
        stream.update(their_key)
        sealed = stream.update(signer.sign(ours + theirs))
        status, _, _ = sender.request("POST", "/pair-verify", b"\0\0\0\0" + sealed,
                                      {"Content-Type": "application/octet-stream"})
        return status, sender

    def test_pin_pairing_verify_then_plain_playback(self):
        double = self.receiver(kind="legacy")
        status, seed = self.pair(double, PIN)
        self.assertEqual(status, 200)
        self.assertEqual(double.pin_shown, 1)
        status, sender = self.verify(double, seed)
        self.assertEqual(status, 200)
        self.assertEqual(sender.request("POST", "/play", plistlib.dumps(
            {"Content-Location": "https://127.0.0.1/a.mp4", "Start-Position": 0.0}),
            {"Content-Type": "application/x-apple-binary-plist"})[0], 200)
        self.assertEqual(plistlib.loads(sender.request("GET", "/playback-info")[2])["duration"], 60.0)
        self.assertFalse(double.requests_to("POST", "/play")[0]["encrypted"])

    def test_wrong_pin_unknown_key_and_unverified_play_are_refused(self):
        double = self.receiver(kind="legacy")
        self.assertEqual(self.pair(double, "0000")[0], 470)
        self.assertEqual(self.connect(double).request("POST", "/play", b"")[0], 403)
        sender = self.connect(double)
        stranger = public_bytes(Ed25519PrivateKey.generate())
        status, _, _ = sender.request("POST", "/pair-verify", b"\x01\0\0\0" + os.urandom(32) + stranger)
        self.assertEqual(status, 470)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("avahi-daemon") and shutil.which("avahi-browse"),
                     "needs root to run a private Avahi daemon confined to loopback")
class AnnouncementTest(unittest.TestCase):

    def test_each_kind_is_announced_with_its_txt_record(self):
        from doubles.receiver import AvahiEnvironment
        avahi = AvahiEnvironment().start()
        self.addCleanup(avahi.stop)
        doubles = {}
        for kind, name in [("appletv", "Living Room"), ("tv", "Samsung TV"), ("roku", "Roku TV"),
                           ("legacy", "Old Apple TV")]:
            double = HapReceiver(kind=kind, name=name, device_id="5A:1E:72:0C:4B:%02X" % len(doubles)).start()
            self.addCleanup(double.stop)
            process = avahi.publish(name, double.port, double.txt())
            self.addCleanup(lambda p=process: (p.terminate(), p.wait(), p.stdout.close()))
            doubles[name] = double

        def browsed():
            result = subprocess.run(["avahi-browse", "-rpt", "_airplay._tcp"], env=avahi.env(os.environ),
                                    capture_output=True, text=True, timeout=20)
            found = {}
            for line in result.stdout.splitlines():
                fields = line.split(";")
                if fields[0] == "=" and len(fields) > 9:
                    name = re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1))), fields[3])
                    found[name] = (int(fields[8]), fields[9])
            return found if set(found) >= set(doubles) else None

        found = wait_until(browsed, timeout=30, interval=0.5, what="the four announcements")
        for name, double in doubles.items():
            port, txt = found[name]
            self.assertEqual(port, double.port)
            self.assertIn('"features=%s"' % hapreceiver.KINDS[double.kind]["features"], txt)
            self.assertIn('"flags=%s"' % hapreceiver.KINDS[double.kind]["flags"], txt)


if __name__ == "__main__":
    unittest.main()
