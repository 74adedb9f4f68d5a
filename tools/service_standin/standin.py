#!/usr/bin/env python3
"""A stand-in for the matchmaking service and its update server, on loopback.

It speaks the matchmaking protocol (8-byte header 0xDEAD, type, total length; server
messages 0 to 21, client messages 100 to 122, 200 to 202 both ways) and the update
protocol (4-byte header type, total length) from their message tables, so that a slip
in the client's layouts shows here. It runs a login server, room servers and an update
server, scripted bots in the rooms, writes a JSON line for every message it receives,
and can be told to break the protocol in chosen ways (--fault). It ends when its
standard input closes or at its deadline.

    python3 tools/service_standin/standin.py [--log FILE] [--account NAME:PASSWORD ...]
"""

import argparse
import json
import os
import selectors
import socket
import struct
import sys
import time

MAGIC = 0xDEAD
HEADER = struct.Struct(">HHI")
BUFFER_SIZE = 16384
PAD_BYTE = 0xA5

# Client message names, for the log.
CLIENT_MESSAGES = {
    100: "login", 101: "room login", 102: "(unused 102)", 103: "player data", 104: "game listing",
    105: "remove game listing", 106: "(unused 106)", 107: "game state", 108: "(unused 108)",
    109: "authentication response", 110: "back in room", 111: "game players", 112: "game results",
    113: "game started", 114: "game status", 115: "client version", 116: "game search", 117: "player search",
    118: "buddy list request", 119: "ordered player list request", 120: "buddy change",
    121: "player info request", 122: "info texts", 200: "chat", 201: "private chat", 202: "keep-alive",
}

UPDATE_MESSAGES = {200: "hello", 201: "temporary application request", 202: "(unused 202)",
                   203: "application request", 204: "(unused 204)", 205: "patch request", 206: "size request"}

STATUS_TEXTS = [
    "Syntax error (unrecognized command).", "Login failed (Games not allowed at this time).",
    "Login failed (Invalid Game Version number).", "Login failed (Bad user or Password).", "User not logged in.",
    "Bad metaserver version.", "User already logged in!", "Unknown game type!", "User logged in.",
    "User logged out.", "Player not in a room!", "You already created a game!", "This account is already logged in!",
    "The desired room is full!", "Your account has been locked", "Corvelnet for your product has been shutdown",
]

# Faults: another magic, impossible lengths, counts and slots out of range, strings
# without terminators, rooms that never answer, a room that closes after accepting,
# packets sent a byte at a time, a flood of packets, the password asked in the clear,
# a full first room, removal from the room, an unknown authentication type; a room
# list in answer to each room login, keep-alives to a client the room stops reading,
# packets of the largest length and bursts at the edge of the client's incoming ring, a
# login server that closes each connection at once or never answers, a packet cut off
# with the connection kept open, rooms other than the first that never answer, a room
# that sends a byte at a time from the player's first chat line on (--trickle-interval
# sets the pace of both trickles), rooms other than the first that answer a room login
# only --late-answer seconds after it, a room that stops reading after the room login
# and then sends little: one burst of keep-alives, whose answers fill its buffer, and
# nothing more.
FAULTS = ("magic", "lengths", "counts", "nuls", "silence", "close-after-accept", "trickle", "flood",
          "plain-password", "room-full", "remove", "unknown-auth", "room-list-on-room-login", "stop-reading",
          "ring-edge", "close-at-once", "silent-login", "cut-packet", "silent-other-rooms", "trickle-in-room",
          "late-other-rooms", "stop-reading-quietly")
# How many keep-alives a room that stopped reading sends each pass of its loop.
KEEP_ALIVE_BURST = 64
UPDATE_FAULTS = ("second-connection", "silence", "close-after-accept", "oversize", "short-length")


def cstring(text, width=None):
    data = text.encode("latin-1", "replace")
    if width is not None:
        data = data[:width - 1]
    return data + b"\0"


def read_cstring(data, offset, width=None):
    end = data.find(b"\0", offset, len(data) if width is None else min(len(data), offset + width))
    if end < 0:
        return None, len(data)
    return data[offset:end].decode("latin-1"), end + 1


def packet(kind, body=b""):
    return HEADER.pack(MAGIC, kind, HEADER.size + len(body)) + body


# ---- Records, from the protocol's tables.

class Player:
    """A player known to the service: account, appearance and where he is."""

    next_id = 1000

    def __init__(self, name, team="", icon=0, rank=0, primary=(40000, 9000, 9000, 0), secondary=(60000, 50000, 10000, 0),
                 bot=False):
        Player.next_id += 1
        self.user_id = Player.next_id
        self.name = name[:31]
        self.team = (team or name + "'s Team")[:31]
        self.icon = icon
        self.rank = rank
        self.primary = primary
        self.secondary = secondary
        self.state = 0          # 0 in the room, 1 in a game
        self.room = None
        self.connection = None
        self.bot = bot
        self.buddies = {}       # player id -> buddy state
        self.info_texts = ["", "", "", ""]
        self.block = None       # the block the client sent last, as sent

    def data_block(self):
        """The player data block: frames, state, colours, 18 reserved bytes, names."""
        if self.block is not None:
            return self.block[:2] + struct.pack(">H", self.state) + self.block[4:]
        return (struct.pack(">bbH", self.icon, self.rank, self.state) + struct.pack(">4H", *self.primary) +
                struct.pack(">4H", *self.secondary) + bytes(18) + cstring(self.name, 32) + cstring(self.team, 32))

    def list_entry(self, action, value=0):
        """A 24-byte list entry header followed by the block."""
        block = self.data_block()
        flags = 0x4 if self.rank == 800 else 0
        room = self.room.slot if self.room is not None else 0
        header = struct.pack(">HHIIIHHHH", action, flags, 0, self.user_id, value if value else room,
                             self.rank & 0xFFFF, len(block), 0, 0)
        return header + block


def parse_block(block):
    """A player data block back into its fields; None when its lengths disagree."""
    if len(block) < 40:
        return None
    name, after = read_cstring(block, 38, 32)
    if name is None:
        return None
    team, end = read_cstring(block, after, 32)
    if team is None or end != len(block):
        return None
    icon, rank, state = struct.unpack_from(">bbH", block, 0)
    return {"icon": icon, "rank": rank, "state": state, "name": name, "team": team,
            "primary": struct.unpack_from(">4H", block, 4), "secondary": struct.unpack_from(">4H", block, 12)}


def chat_record(sender_id, addressed, color, name, text):
    body = (struct.pack(">4H", *color) + struct.pack(">HHIi", 1 if addressed != -1 else 0, 0, sender_id, addressed) +
            cstring(name, 32) + cstring(text, 256))
    return struct.pack(">HH", 0, 4 + len(body)) + body


def parse_chat(record):
    if len(record) < 26:
        return None
    kind, length = struct.unpack_from(">HH", record, 0)
    if kind != 0 or length != len(record):
        return None
    flags, _zero, sender, addressed = struct.unpack_from(">HHIi", record, 12)
    name, after = read_cstring(record, 24, 32)
    text, end = read_cstring(record, after, 256) if name is not None else (None, 0)
    if text is None:
        return None
    return {"flags": flags, "sender": sender, "addressed": addressed, "name": name, "text": text,
            "color": struct.unpack_from(">4H", record, 4)}


class Game:
    """A listed game: its description as its host sent it, and the header the lists give it."""

    next_id = 500

    def __init__(self, host, address, port, description):
        Game.next_id += 1
        self.game_id = Game.next_id
        self.host = host
        self.address = address
        self.port = port
        self.description = description
        self.players = []

    def fields(self):
        d = self.description
        name, after = read_cstring(d, 568, 32)
        map_name, _ = read_cstring(d, after, 64) if name is not None else (None, 0)
        game_type, = struct.unpack_from(">H", d, 0)
        room, = struct.unpack_from(">H", d, 40)
        return {"name": name, "map": map_name, "type": game_type, "room": room}

    def entry(self, action):
        header = struct.pack(">IIHB3sH4sH10s", self.game_id, self.address, self.port, action, bytes(3), 0xFFFF,
                             bytes(4), len(self.description), bytes(10))
        return header + self.description


# ---- Connections.

class Connection:
    """One accepted stream: bytes in, whole packets out to its server's handler."""

    def __init__(self, service, server, sock, address):
        self.service = service
        self.server = server
        self.sock = sock
        self.address = address
        self.incoming = b""
        self.outgoing = b""
        self.trickle = b""
        self.player = None
        self.closed = False
        self.peer = service.next_peer()
        self.sent_types = []
        self.unread = False       # the room stopped reading it (fault stop-reading)
        self.quiet = False        # and sends it nothing more (fault stop-reading-quietly)
        self.mute = False         # it sends nothing more (fault cut-packet)
        self.trickling = False    # all it sends goes a byte at a time (fault trickle-in-room)
        self.next_trickle = 0.0   # when its next byte may go

    def send(self, data):
        if self.closed or self.mute:
            return
        if self.trickling or ("trickle" in self.service.faults and self.server.kind != "update"):
            self.trickle += data
        else:
            self.outgoing += data
        self.service.want_write(self)

    def send_packet(self, kind, body=b""):
        self.sent_types.append(kind)
        self.send(packet(kind, body))


class Server:
    def __init__(self, service, kind, port, slot=None):
        self.service = service
        self.kind = kind          # "login", "room", "update"
        self.slot = slot
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if kind == "room" and ("stop-reading" in service.faults or "stop-reading-quietly" in service.faults):
            # Accepted streams inherit it: a client's sends back up soon once unread.
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]
        self.players = []
        self.games = []
        self.limit = 16

    @property
    def name(self):
        return "room%d" % self.slot if self.kind == "room" else self.kind


class Service:
    def __init__(self, options):
        self.options = options
        self.faults = set(options.fault or [])
        self.update_faults = set(options.update_fault or [])
        self.selector = selectors.DefaultSelector()
        self.log_file = open(options.log, "a", buffering=1) if options.log else None
        self.peers = 0
        self.accounts = {}
        for account in options.account or []:
            name, _, password = account.partition(":")
            self.accounts[name] = password
        self.players = {}         # name -> Player
        self.sessions = {}        # ticket -> Player
        self.login = Server(self, "login", options.login_port)
        self.rooms = []
        for slot in options.room:
            self.rooms.append(Server(self, "room", 0, slot))
        self.update = Server(self, "update", options.update_port)
        for server in [self.login, self.update] + self.rooms:
            self.selector.register(server.listener, selectors.EVENT_READ, ("listen", server))
        self.selector.register(sys.stdin, selectors.EVENT_READ, ("stdin", None))
        self.late_answers = []   # (when, connection, player): room logins answered late
        self.bots = []
        self.next_bot_time = time.monotonic() + options.bot_interval
        self.deadline = time.monotonic() + options.deadline if options.deadline else None
        self.patches = {}
        for item in options.patch or []:
            number, _, path = item.partition("=")
            self.patches[int(number)] = path
        self.make_bots(options.bots)
        for item in options.game or []:
            self.list_game(item)
        self.note({"event": "ready", "login_port": self.login.port, "update_port": self.update.port,
                   "rooms": {str(r.slot): r.port for r in self.rooms}})

    # ---- Logging.

    def note(self, record):
        record["t"] = round(time.time(), 3)
        line = json.dumps(record, sort_keys=True)
        if self.log_file:
            self.log_file.write(line + "\n")
        if self.options.verbose:
            print(line, file=sys.stderr)

    def next_peer(self):
        self.peers += 1
        return self.peers

    # ---- The loop.

    def want_write(self, connection):
        if connection.closed:
            return
        events = (0 if connection.unread else selectors.EVENT_READ) | (selectors.EVENT_WRITE if connection.outgoing else 0)
        try:
            if not events:
                # Neither read nor written: the selector cannot hold it without events.
                self.selector.unregister(connection.sock)
                self.selector.register(connection.sock, selectors.EVENT_WRITE, ("connection", connection))
                return
            self.selector.modify(connection.sock, events, ("connection", connection))
        except (KeyError, ValueError):
            pass

    def close(self, connection, why, flush=False):
        if connection.closed:
            return
        if flush and connection.outgoing:
            # What was queued goes out before the stream ends (the peer reads it, then the end).
            try:
                connection.sock.setblocking(True)
                connection.sock.settimeout(5)
                connection.sock.sendall(connection.outgoing + connection.trickle)
            except OSError:
                pass
            connection.outgoing = connection.trickle = b""
        connection.closed = True
        try:
            self.selector.unregister(connection.sock)
        except (KeyError, ValueError):
            pass
        connection.sock.close()
        self.note({"event": "closed", "server": connection.server.name, "peer": connection.peer, "why": why})
        player = connection.player
        if player is not None and player.connection is connection:
            self.leave_room(player)
            player.connection = None

    def run(self):
        while True:
            timeout = 0.05
            if self.deadline is not None and time.monotonic() > self.deadline:
                self.note({"event": "deadline"})
                return
            for key, events in self.selector.select(timeout):
                what, owner = key.data
                if what == "stdin":
                    if not os.read(sys.stdin.fileno(), 4096):
                        self.note({"event": "stdin closed"})
                        return
                elif what == "listen":
                    self.accept(owner)
                elif what == "connection":
                    if events & selectors.EVENT_READ:
                        self.receive(owner)
                    if events & selectors.EVENT_WRITE and not owner.closed:
                        self.flush(owner)
                elif what == "data":
                    self.flush_data(owner)
            self.trickle_out()
            self.answer_late()
            self.keep_alive_unread()
            self.run_bots()

    def accept(self, server):
        try:
            sock, address = server.listener.accept()
        except BlockingIOError:
            return
        sock.setblocking(False)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection = Connection(self, server, sock, address)
        self.selector.register(sock, selectors.EVENT_READ, ("connection", connection))
        self.note({"event": "accepted", "server": server.name, "peer": connection.peer})
        if "close-at-once" in self.faults and server.kind == "login":
            self.close(connection, "fault: close at once")

    def receive(self, connection):
        try:
            data = connection.sock.recv(65536)
        except (ConnectionResetError, BlockingIOError) as error:
            if isinstance(error, BlockingIOError):
                return
            data = b""
        if not data:
            self.close(connection, "end of stream")
            return
        connection.incoming += data
        if connection.server.kind == "update":
            self.update_packets(connection)
        else:
            self.service_packets(connection)

    def flush(self, connection):
        try:
            sent = connection.sock.send(connection.outgoing)
        except (BrokenPipeError, ConnectionResetError, BlockingIOError) as error:
            if not isinstance(error, BlockingIOError):
                self.close(connection, "send failed")
            return
        connection.outgoing = connection.outgoing[sent:]
        self.want_write(connection)

    def keep_alive_unread(self):
        for key in list(self.selector.get_map().values()):
            what, connection = key.data
            if (what == "connection" and connection.unread and not connection.quiet and not connection.closed and
                    len(connection.outgoing) < 65536):
                for _ in range(KEEP_ALIVE_BURST):
                    connection.send_packet(202)

    def trickle_out(self):
        now = time.monotonic()
        for key in list(self.selector.get_map().values()):
            what, connection = key.data
            if what == "connection" and connection.trickle and not connection.closed and now >= connection.next_trickle:
                connection.next_trickle = now + self.options.trickle_interval
                self.note({"event": "trickled", "server": connection.server.name, "peer": connection.peer,
                           "left": len(connection.trickle) - 1})
                connection.outgoing += connection.trickle[:1]
                connection.trickle = connection.trickle[1:]
                self.want_write(connection)

    # ---- The matchmaking servers.

    def service_packets(self, connection):
        while len(connection.incoming) >= HEADER.size:
            magic, kind, length = HEADER.unpack_from(connection.incoming)
            if magic != MAGIC or length < HEADER.size or length > BUFFER_SIZE:
                self.note({"event": "bad header", "server": connection.server.name, "peer": connection.peer,
                           "magic": magic, "type": kind, "length": length})
                self.close(connection, "bad header")
                return
            if len(connection.incoming) < length:
                return
            data = connection.incoming[:length]
            connection.incoming = connection.incoming[length:]
            self.handle(connection, kind, data[HEADER.size:])
            if connection.closed:
                return

    def handle(self, connection, kind, body):
        record = {"event": "message", "server": connection.server.name, "peer": connection.peer, "type": kind,
                  "name": CLIENT_MESSAGES.get(kind, "unknown"), "length": HEADER.size + len(body)}
        handler = getattr(self, "on_%d" % kind, None)
        if handler is None:
            record["body"] = body.hex()
            self.note(record)
            return
        try:
            details = handler(connection, body) or {}
        except (struct.error, ValueError, IndexError) as error:
            details = {"error": "unreadable: %s" % error, "body": body.hex()}
        record.update(details)
        self.note(record)

    # Login server.

    def on_100(self, connection, body):
        if len(body) != 276:
            return {"error": "a login record of %d bytes" % len(body)}
        if "silent-login" in self.faults:
            return {"silent": True}
        w0, w2, changed, saved_id, w12, block_length = struct.unpack_from(">HHIIHH", body, 0)
        product, _ = read_cstring(body, 16, 32)
        date, _ = read_cstring(body, 48, 32)
        clock, _ = read_cstring(body, 80, 32)
        user, _ = read_cstring(body, 112, 32)
        region, zero = struct.unpack_from(">HH", body, 272)
        block = body[144:144 + block_length]
        fields = parse_block(block)
        connection.login = {"user": user, "block": block, "fields": fields}
        connection.salt = os.urandom(16)
        auth_type = 0 if "plain-password" in self.faults else (7 if "unknown-auth" in self.faults else 1)
        connection.auth_type = auth_type
        connection.send_packet(6, struct.pack(">h", auth_type) + connection.salt)
        return {"words": [w0, w2, changed, saved_id, w12], "block_length": block_length, "product": product,
                "date": date, "time": clock, "user": user, "region": region, "zero": zero,
                "block_parsed": fields is not None}

    def expected_response(self, password, salt, auth_type):
        data = password.encode("latin-1")[:15]
        if auth_type == 0:
            return data + bytes(16 - len(data))
        block = bytearray([PAD_BYTE] * 16)
        block[:len(data)] = data
        block[len(data)] = 0
        r = bytearray(16)
        for i in range(16):
            r[i] = block[i] ^ salt[i]
        for i in range(1, 16):
            r[i] ^= r[i - 1]
        for i in range(1, 16):
            r[i] = (~(r[i] * r[i - 1])) & 0xFF
        return bytes(r)

    def on_109(self, connection, body):
        login = getattr(connection, "login", None)
        if login is None or len(body) != 16:
            connection.send_packet(3, struct.pack(">I", 0) + cstring(STATUS_TEXTS[0]))
            return {"error": "no login before the response"}
        user = login["user"]
        # With accounts the answer must be the one the account's password gives; without
        # any, every name logs in.
        accepted = not self.accounts or (user in self.accounts and body == self.expected_response(
            self.accounts[user], connection.salt, connection.auth_type))
        if not accepted:
            connection.send_packet(3, struct.pack(">I", 3) + cstring(STATUS_TEXTS[3]))
            return {"user": user, "accepted": False}
        player = self.players.get(user)
        if player is None:
            player = Player(user)
            self.players[user] = player
        if player.connection is not None and not player.connection.closed and self.options.refuse_duplicates:
            connection.send_packet(3, struct.pack(">I", 6) + cstring(STATUS_TEXTS[6]))
            return {"user": user, "accepted": False, "duplicate": True}
        if login["fields"] is not None:
            player.block = login["block"]
        connection.player = player
        if self.options.version_query:
            connection.send_packet(12)
        else:
            self.accept_login(connection)
        return {"user": user, "accepted": True}

    def accept_login(self, connection):
        player = connection.player
        ticket = os.urandom(32)
        self.sessions[ticket] = player
        connection.send_packet(7, struct.pack(">IHH", player.user_id, 7, 0) + ticket)
        self.send_room_list(connection)

    def send_room_list(self, connection):
        entries = b""
        for room in self.rooms:
            entries += struct.pack(">HHIHHH10s", room.slot, len(room.players), 0x7F000001, room.port, len(room.games),
                                   1 if room.slot == 0 else 0, bytes(10))
        if "counts" in self.faults:
            entries += struct.pack(">HHIHHH10s", 200, 0, 0x7F000001, 1, 0, 0, bytes(10))
        connection.send_packet(0, entries)

    def on_115(self, connection, body):
        one, two, level, zero = struct.unpack_from(">IIII", body, 0)
        details = {"words": [one, two, zero], "patch_level": level}
        if connection.server.kind == "login" and connection.player is not None:
            latest = max(self.patches) if self.patches else 0
            if latest > level:
                total = sum(os.path.getsize(self.patches[n]) for n in self.patches if n > level)
                connection.send_packet(18, struct.pack(">IIH", total, 0x7F000001, self.update.port))
                details["update_offered"] = total
            else:
                self.accept_login(connection)
        return details

    # Room servers.

    def on_101(self, connection, body):
        ticket = body[:32]
        user, _ = read_cstring(body, 32, 32)
        player = self.sessions.get(ticket)
        if player is None or player.name != user:
            connection.send_packet(3, struct.pack(">I", 4) + cstring(STATUS_TEXTS[4]))
            return {"user": user, "ticket_known": False}
        connection.player = player
        if "room-list-on-room-login" in self.faults:
            # The room answers with the room list, never with a verdict.
            connection.no_entry = True
            self.send_room_list(connection)
        return {"user": user, "ticket_known": True}

    def on_103(self, connection, body):
        fields = parse_block(body)
        player = connection.player
        if player is None:
            return {"error": "player data before the room login"}
        if fields is None:
            return {"block_parsed": False, "body": body.hex()}
        first = player.block is None or player.room is not connection.server or player.connection is not connection
        player.block = body
        player.state = fields["state"]
        if connection.server.kind != "room" or getattr(connection, "no_entry", False):
            return {"block": fields}
        if first and player.room is not connection.server:
            self.enter_room(connection, player)
        else:
            self.broadcast_players(connection.server, [player], 2)
        return {"block": fields}

    def enter_room(self, connection, player, late=False):
        room = connection.server
        if "room-full" in self.faults and room.slot == self.rooms[0].slot:
            connection.send_packet(3, struct.pack(">I", 13) + cstring(STATUS_TEXTS[13]))
            return
        if "silence" in self.faults:
            return
        if "silent-other-rooms" in self.faults and room.slot != self.rooms[0].slot:
            return
        if room.slot in (self.options.silent_room or []):
            return
        if "late-other-rooms" in self.faults and room.slot != self.rooms[0].slot and not late:
            self.late_answers.append((time.monotonic() + self.options.late_answer, connection, player))
            return
        if player.connection is not None and player.connection is not connection:
            old = player.connection
            self.leave_room(player)
            old.player = None
        player.connection = connection
        player.room = room
        room.players.append(player)
        connection.send_packet(3, struct.pack(">I", 8) + cstring(STATUS_TEXTS[8]))
        if "close-after-accept" in self.faults:
            self.close(connection, "fault: close after accept", flush=True)
            return
        connection.send_packet(9, struct.pack(">IHH", player.user_id, room.limit, 0))
        connection.send_packet(8, player.list_entry(0))
        connection.send_packet(1, b"".join(p.list_entry(0) for p in room.players))
        connection.send_packet(2, b"".join(g.entry(0) for g in room.games))
        connection.send_packet(19, self.buddy_table(player))
        connection.send_packet(20, self.order_table())
        connection.send_packet(10, cstring("Welcome to %s, %s." % (self.room_name(room), player.name)))
        if self.options.send_keep_alive:
            connection.send_packet(202)
        if self.options.game_burst:
            # Games the room list did not count, listed at once to the player entering.
            burst = []
            for i in range(self.options.game_burst):
                host = Player("burst host %d" % i, bot=True)
                burst.append(Game(host, 0x7F010000 + i, 3453, self.bot_description(host, room)))
            for first in range(0, len(burst), 16):   # 16 entries keep a packet within its largest length
                connection.send_packet(2, b"".join(g.entry(0) for g in burst[first:first + 16]))
        self.broadcast_players(room, [player], 0, exclude=player)
        self.apply_faults(connection)

    def answer_late(self):
        """Room logins whose answer is due: entered when the client still holds the connection."""
        now = time.monotonic()
        due = [entry for entry in self.late_answers if entry[0] <= now]
        self.late_answers = [entry for entry in self.late_answers if entry[0] > now]
        for _, connection, player in due:
            self.note({"event": "late answer", "server": connection.server.name, "peer": connection.peer,
                       "open": not connection.closed})
            if not connection.closed:
                self.enter_room(connection, player, late=True)

    def room_name(self, room):
        return "room %d" % room.slot

    def apply_faults(self, connection):
        """The protocol broken on purpose, after the player entered a room."""
        if "magic" in self.faults:
            connection.send(HEADER.pack(0xBEEF, 10, 12) + b"bad\0")
        if "lengths" in self.faults:
            # A player list whose entry claims more block than the packet holds, then a
            # header whose total is below the header's own size.
            entry = struct.pack(">HHIIIHHHH", 0, 0, 0, 4242, 0, 0, 500, 0, 0) + bytes(40)
            connection.send_packet(1, entry)
            connection.send(HEADER.pack(MAGIC, 10, 4))
        if "counts" in self.faults:
            connection.send_packet(20, struct.pack(">HH", 0, 51) + bytes(8 * 51))
        if "nuls" in self.faults:
            record = struct.pack(">HH", 0, 4 + 20 + 10) + bytes(20) + b"A" * 10
            connection.send_packet(200, record)
            connection.send_packet(17, bytes(4364 - 8) + b"x" * 100)
        if "flood" in self.faults:
            for i in range(2000):
                connection.send_packet(10, cstring("flood line %d" % i))
        if "remove" in self.faults:
            connection.send_packet(21)
        if "ring-edge" in self.faults:
            # The largest packets the protocol allows and one just under, then a long
            # message followed at once by a hundred players joining, then the version
            # query whose answer shows the stream was read to its end.
            for length in (16384, 16383, 15900):
                connection.send_packet(10, b"E" * (length - HEADER.size - 1) + b"\0")
            for i in range(100):
                edge = Player("edge player %d" % i, bot=True)
                connection.send_packet(1, edge.list_entry(0))
            connection.send_packet(12)
        if "cut-packet" in self.faults:
            # A server text whose header promises more than ever comes; the stream stays open.
            whole = packet(10, cstring("a line that never ends " * 8))
            connection.send(whole[:len(whole) // 2])
            connection.mute = True
        if "stop-reading" in self.faults:
            connection.unread = True
            self.want_write(connection)
        if "stop-reading-quietly" in self.faults:
            connection.unread = connection.quiet = True
            for _ in range(2048):
                connection.send_packet(202)
            self.want_write(connection)

    def leave_room(self, player):
        room = player.room
        if room is None:
            return
        if player in room.players:
            room.players.remove(player)
        for game in list(room.games):
            if game.host is player:
                room.games.remove(game)
                self.broadcast_games(room, [game], 1)
        player.room = None
        self.broadcast_players(room, [player], 1)

    def broadcast_players(self, room, players, action, exclude=None):
        body = b"".join(p.list_entry(action) for p in players)
        for other in room.players:
            if other is not exclude and other.connection is not None and not other.bot:
                other.connection.send_packet(1, body)

    def broadcast_games(self, room, games, action):
        body = b"".join(g.entry(action) for g in games)
        for other in room.players:
            if other.connection is not None and not other.bot:
                other.connection.send_packet(2, body)

    def on_200(self, connection, body):
        fields = parse_chat(body)
        player = connection.player
        if fields is None or player is None or player.room is None:
            return {"record_parsed": False, "body": body.hex()}
        if "trickle-in-room" in self.faults and connection.server.kind == "room":
            # From the player's first chat line on, beginning with its echo.
            connection.trickling = True
        for other in player.room.players:
            if other.connection is not None and not other.bot:
                other.connection.send_packet(200, body)
        self.bots_hear(player, fields["text"])
        return {"chat": fields}

    def on_201(self, connection, body):
        addressed, one = struct.unpack_from(">II", body, 0)
        fields = parse_chat(body[8:])
        player = connection.player
        if fields is None or player is None:
            return {"record_parsed": False, "body": body.hex()}
        for other in self.players.values():
            if other.user_id in (addressed, player.user_id) and other.connection is not None and not other.bot:
                other.connection.send_packet(201, body)
        return {"addressed": addressed, "one": one, "chat": fields}

    def on_104(self, connection, body):
        port, flag = struct.unpack_from(">HH", body, 0)
        description = body[4:]
        player = connection.player
        room = connection.server
        game = next((g for g in room.games if g.host is player), None)
        action = 2
        if game is None:
            game = Game(player, 0x7F000001, port, description)
            room.games.append(game)
            action = 0
        game.description = description
        self.broadcast_games(room, [game], action)
        details = Game(player, 0, port, description).fields()
        Game.next_id -= 1
        return {"port": port, "flag": flag, "game_id": game.game_id, "description_length": len(description),
                "game": details}

    def on_105(self, connection, body):
        room = connection.server
        for game in [g for g in room.games if g.host is connection.player]:
            room.games.remove(game)
            self.broadcast_games(room, [game], 1)
        return {}

    def on_107(self, connection, body):
        state, = struct.unpack_from(">H", body, 0)
        if connection.player is not None:
            connection.player.state = state
            if connection.player.room is not None:
                self.broadcast_players(connection.player.room, [connection.player], 2)
        return {"in_game": state}

    def on_110(self, connection, body):
        return {}

    def on_111(self, connection, body):
        game_id, = struct.unpack_from(">I", body, 0)
        ids = [struct.unpack_from(">I", body, 4 + 4 * i)[0] for i in range((len(body) - 4) // 4)]
        return {"game_id": game_id, "players": ids}

    def on_112(self, connection, body):
        game_id, = struct.unpack_from(">I", body, 0)
        results = body[4:]
        details = {"game_id": game_id, "results_length": len(results), "results": results.hex()}
        if len(results) == 664:
            end_kind, game_kind, difficulty, time_limit, game_time, local_word, players, teams = struct.unpack_from(
                ">HHIIIIHH", results, 0)
            details.update({"end_kind": end_kind, "game_kind": game_kind, "game_time": game_time,
                            "player_count": players, "team_count": teams})
        return details

    def on_113(self, connection, body):
        return {}

    def on_114(self, connection, body):
        status, = struct.unpack_from(">i", body, 0)
        return {"status": status, "reserved": body[4:12].hex()}

    def on_116(self, connection, body):
        words = struct.unpack_from(">8h", body, 0)
        name, after = read_cstring(body, 16, 32)
        map_name, _ = read_cstring(body, after, 64)
        matches = []
        for room in self.rooms:
            for game in room.games:
                f = game.fields()
                if name and name.lower() not in (f["name"] or "").lower():
                    continue
                if map_name and map_name != f["map"]:
                    continue
                if words[1] not in (-1, f["type"]) and words[0] == 0:
                    continue
                matches.append(game)
        connection.send_packet(13, b"".join(g.entry(0) for g in matches))
        return {"words": list(words), "game_name": name, "map_name": map_name, "found": len(matches)}

    def tagged(self, player, action=0):
        room = player.room.slot if player.room is not None else 0
        return struct.pack(">I", room) + player.list_entry(action, room)

    def on_117(self, connection, body):
        name, _ = read_cstring(body, 0, 32)
        found = [p for p in self.players.values() if name and name.lower() in p.name.lower() and p.room is not None]
        connection.send_packet(14, b"".join(self.tagged(p) for p in found))
        return {"search": name, "found": [p.name for p in found]}

    def buddy_table(self, player):
        entries = list(player.buddies.items())[:8]
        data = b"".join(struct.pack(">iB3s", pid, state, bytes(3)) for pid, state in entries)
        return data + b"".join(struct.pack(">iB3s", -1, 0, bytes(3)) for _ in range(8 - len(entries)))

    def on_118(self, connection, body):
        player = connection.player
        buddies = [p for p in self.players.values() if p.user_id in player.buddies] if player else []
        connection.send_packet(15, b"".join(self.tagged(p) for p in buddies if p.room is not None))
        return {"buddies": [p.name for p in buddies]}

    def on_119(self, connection, body):
        # The list alone: the client asks for it again whenever an order table arrives.
        ordered = self.ordered_players()
        connection.send_packet(16, b"".join(self.tagged(p) for p in ordered))
        return {"ordered": [p.name for p in ordered]}

    def ordered_players(self):
        return sorted((p for p in self.players.values() if p.room is not None), key=lambda p: -p.rank)[:50]

    def order_table(self):
        ordered = self.ordered_players()
        return struct.pack(">HH", 0, len(ordered)) + b"".join(struct.pack(">ii", p.user_id, 1) for p in ordered)

    def on_120(self, connection, body):
        pid, add = struct.unpack_from(">II", body, 0)
        player = connection.player
        if add:
            player.buddies[pid] = 2 if any(p.user_id == pid for p in self.players.values()) else 1
        else:
            player.buddies.pop(pid, None)
        connection.send_packet(19, self.buddy_table(player))
        return {"player_id": pid, "add": add}

    def on_121(self, connection, body):
        pid, = struct.unpack_from(">I", body, 0)
        target = next((p for p in self.players.values() if p.user_id == pid), None)
        if target is None:
            return {"player_id": pid, "found": False}
        connection.send_packet(17, self.player_info(target))
        return {"player_id": pid, "found": True}

    def player_info(self, p):
        """Message 17: the fixed part (ranked word, icon, colours, statistics, reference
        block) then the seven strings."""
        data = bytearray(4364 - 8)
        struct.pack_into(">IIHH", data, 0, 0, 0, 1, p.icon & 0xFFFF)
        struct.pack_into(">4H", data, 12, *p.primary)
        struct.pack_into(">4H", data, 20, *p.secondary)

        def statistics(offset, scale):
            struct.pack_into(">hh4xii4xh6xI", data, offset - 8, 3 * scale, 40 * scale, 25 * scale, 9 * scale,
                             7 * scale, 12 * scale)

        statistics(84, 2)
        statistics(948, 1)
        for slot in range(16):
            statistics(132 + 48 * slot, 1)
            statistics(996 + 48 * slot, 1)
        reference = 1764 - 8
        struct.pack_into(">II", data, reference, 40, 20)

        def reference_entry(offset):
            data[reference + offset:reference + offset + 32] = cstring("the service's best", 32).ljust(32, b"\0")
            struct.pack_into(">II8xIIIIII", data, reference + offset + 32, 10, 20, 60, 100, 30, 60, 20, 40)

        for offset in [80, 1376] + [152 + 72 * s for s in range(16)] + [1448 + 72 * s for s in range(16)]:
            reference_entry(offset)
        # The player's name, as the client shows it in its lists (from his player data),
        # not his account's name.
        fields = parse_block(p.block) if p.block is not None else None
        shown = fields["name"] if fields else p.name
        strings = (cstring("Warlord", 16) + cstring(shown, 32) + cstring("Ranked warlord", 32) +
                   b"".join(cstring(t, 432) for t in p.info_texts))
        return bytes(data) + strings

    def on_122(self, connection, body):
        texts = []
        offset = 0
        for _ in range(4):
            text, offset = read_cstring(body, offset)
            texts.append(text)
        if connection.player is not None and None not in texts:
            connection.player.info_texts = texts
        return {"texts": texts, "bytes": len(body)}

    def on_202(self, connection, body):
        return {}

    # ---- Bots: players of the rooms that chat, answer and host a game.

    BOT_NAMES = ["Tharn", "Mira Vell", "Old Gorsk", "Ysolde", "Brannoc", "Kestrel"]
    BOT_LINES = ["Anyone for a skirmish?", "The ford is mine tonight.", "Good game, all.",
                 "Watch the bowmen on the hill.", "Who wants to team up?"]

    def make_bots(self, count):
        colours = [((52000, 12000, 9000, 0), (60000, 52000, 20000, 0)), ((9000, 22000, 52000, 0), (50000, 50000, 50000, 0)),
                   ((12000, 40000, 14000, 0), (56000, 44000, 9000, 0)), ((40000, 12000, 46000, 0), (60000, 60000, 30000, 0))]
        for i in range(count):
            primary, secondary = colours[i % len(colours)]
            bot = Player(self.BOT_NAMES[i % len(self.BOT_NAMES)], icon=i % 8, rank=(i * 3) % 10,
                         primary=primary, secondary=secondary, bot=True)
            room = self.rooms[i % len(self.rooms)]
            bot.room = room
            room.players.append(bot)
            self.players[bot.name] = bot
            self.bots.append(bot)
            if i == 0:
                room.games.append(Game(bot, 0x7F000002, 3453, self.bot_description(bot, room)))

    def list_game(self, item):
        """SLOT=HEX: a game listed in that room, its description as a client sends it
        (its room word set to the room), hosted by a player who is in no room."""
        slot, _, data = item.partition("=")
        room = next(r for r in self.rooms if r.slot == int(slot))
        description = bytearray.fromhex(data)
        struct.pack_into(">H", description, 40, room.slot)
        host = Player("host of room %d" % room.slot, bot=True)
        room.games.append(Game(host, 0x7F000003, 3453, bytes(description)))

    def bot_description(self, bot, room):
        """A game the bot hosts on a map this build does not have: listed, not joinable."""
        parameters = bytearray(556)
        struct.pack_into(">HHIiI", parameters, 0, 1, 5, 0, 9000, 0x6e6f6e65)
        struct.pack_into(">H", parameters, 40, room.slot)
        return bytes(parameters) + struct.pack(">IIHBB", 0, 0, 0, 1, 0) + cstring("%s's Skirmish" % bot.name, 32) + \
            cstring("Nowhere Pass", 64)

    def bots_hear(self, speaker, text):
        for bot in self.bots:
            if bot.room is speaker.room and bot.name.split()[0].lower() in text.lower():
                self.bot_says(bot, "Greetings, %s!" % speaker.name)

    def bot_says(self, bot, text):
        record = chat_record(bot.user_id, -1, bot.primary, bot.name, text)
        for other in bot.room.players:
            if other.connection is not None and not other.bot:
                other.connection.send_packet(200, record)

    def run_bots(self):
        if not self.bots or time.monotonic() < self.next_bot_time:
            return
        self.next_bot_time = time.monotonic() + self.options.bot_interval
        bot = self.bots[int(time.monotonic()) % len(self.bots)]
        self.bot_says(bot, self.BOT_LINES[int(time.monotonic() * 7) % len(self.BOT_LINES)])

    # ---- The update server.

    def update_packets(self, connection):
        while len(connection.incoming) >= 4:
            kind, length = struct.unpack_from(">HH", connection.incoming, 0)
            if length < 4 or length > 512:
                self.close(connection, "bad update packet")
                return
            if len(connection.incoming) < length:
                return
            body = connection.incoming[4:length]
            connection.incoming = connection.incoming[length:]
            record = {"event": "message", "server": "update", "peer": connection.peer, "type": kind,
                      "name": UPDATE_MESSAGES.get(kind, "unknown"), "length": length, "body": body.hex()}
            self.note(record)
            if "silence" in self.update_faults:
                continue
            if kind == 200:
                latest = max(self.patches) if self.patches else 0
                self.update_send(connection, 300, struct.pack(">III", 1, 0, latest))
            elif kind == 206:
                total = sum(os.path.getsize(p) for p in self.patches.values())
                self.update_send(connection, 303, struct.pack(">I", total))
            elif kind == 205 and len(body) >= 8:
                number, region, region_again = struct.unpack_from(">IHH", body, 0)
                self.send_patch(connection, number)

    def update_send(self, connection, kind, body):
        if "oversize" in self.update_faults:
            connection.send(struct.pack(">HH", kind, 600) + body + bytes(600 - 4 - len(body)))
        elif "short-length" in self.update_faults:
            connection.send(struct.pack(">HH", kind, 2))
        else:
            connection.send(struct.pack(">HH", kind, 4 + len(body)) + body)

    def send_patch(self, connection, number):
        path = self.patches.get(number)
        data = open(path, "rb").read() if path else b""
        host = connection.address[0]
        port = self.options.update_data_port
        self.note({"event": "data connection", "patch": number, "bytes": len(data), "to": "%s:%d" % (host, port)})
        count = 2 if "second-connection" in self.update_faults else 1
        for _ in range(count):
            self.open_data_connection(host, port, data)
        self.update_send(connection, 301, struct.pack(">II", 0, 0) + cstring("patch %d sent by the stand-in" % number))
        self.update_send(connection, 302, struct.pack(">I", number))

    def open_data_connection(self, host, port, data):
        uid = self.options.update_uid
        if uid is not None:
            # The data connection of another user: a child that drops to that user.
            # The host name codec is loaded first: that user may not read the
            # interpreter's library.
            host.encode("idna")
            child = os.fork()
            if child == 0:
                try:
                    os.setgid(uid)
                    os.setuid(uid)
                    s = socket.create_connection((host, port), timeout=10)
                    s.sendall(data)
                    s.close()
                except OSError as error:
                    print("stand-in: data connection as user %d: %s" % (uid, error), file=sys.stderr)
                finally:
                    os._exit(0)
            os.waitpid(child, 0)
            return
        try:
            s = socket.create_connection((host, port), timeout=10)
        except OSError as error:
            self.note({"event": "data connection failed", "error": str(error)})
            return
        if "close-after-accept" in self.update_faults:
            s.close()
            return
        s.setblocking(False)
        holder = {"sock": s, "data": data}
        self.selector.register(s, selectors.EVENT_WRITE, ("data", holder))

    def flush_data(self, holder):
        s = holder["sock"]
        try:
            sent = s.send(holder["data"])
            holder["data"] = holder["data"][sent:]
        except (BlockingIOError, ConnectionResetError, BrokenPipeError) as error:
            if not isinstance(error, BlockingIOError):
                holder["data"] = b""
        if not holder["data"]:
            self.selector.unregister(s)
            s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--login-port", type=int, default=6330)
    parser.add_argument("--update-port", type=int, default=6340)
    parser.add_argument("--update-data-port", type=int, default=749,
                        help="where the client awaits its data connections (its update-port setting)")
    parser.add_argument("--update-uid", type=int, help="open data connections as this user (needs root)")
    parser.add_argument("--room", type=int, action="append", help="room slots (default 0, 1 and 5)")
    parser.add_argument("--account", action="append", help="NAME:PASSWORD; without any, every login is accepted")
    parser.add_argument("--bots", type=int, default=3)
    parser.add_argument("--bot-interval", type=float, default=20.0)
    parser.add_argument("--patch", action="append", help="N=FILE: the gzipped patch N the update server offers")
    parser.add_argument("--version-query", action="store_true", help="ask the client's patch level at login")
    parser.add_argument("--refuse-duplicates", action="store_true")
    parser.add_argument("--send-keep-alive", action="store_true", help="a keep-alive to each player entering a room")
    parser.add_argument("--fault", action="append", choices=FAULTS)
    parser.add_argument("--update-fault", action="append", choices=UPDATE_FAULTS)
    parser.add_argument("--trickle-interval", type=float, default=0.0,
                        help="seconds between the bytes of a trickle (default: one each pass of the loop)")
    parser.add_argument("--game", action="append",
                        help="SLOT=HEX: a game listed in room SLOT, its description (hexadecimal) as a client sends it")
    parser.add_argument("--silent-room", type=int, action="append",
                        help="a room slot that takes the room login and never answers it")
    parser.add_argument("--game-burst", type=int, default=0,
                        help="games each room lists to a player entering it, besides those its room list counts")
    parser.add_argument("--late-answer", type=float, default=3.0,
                        help="seconds a room of the fault late-other-rooms takes to answer a room login")
    parser.add_argument("--log", help="a JSON line per message received")
    parser.add_argument("--deadline", type=float, help="seconds to run")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    if not options.room:
        options.room = [0, 1, 5]
    service = Service(options)
    print("stand-in: login 127.0.0.1:%d, rooms %s, update 127.0.0.1:%d" % (
        service.login.port, ", ".join("%d at %d" % (r.slot, r.port) for r in service.rooms), service.update.port),
        file=sys.stderr, flush=True)
    try:
        service.run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
