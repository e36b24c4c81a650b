"""Python's zipfile as a peer for the ZIP tests.

  make ARCHIVE ENTRY...   ENTRY is NAMEHEX:FLAG:DATAHEX; FLAG u sets the UTF-8 flag, n leaves it
                          clear as a Windows tool does, x leaves it clear and marks the entry as
                          made on Unix; a name ending in "/" is a folder. Names are raw bytes, so
                          code page 936 names without the flag can be made.
  list ARCHIVE            one line per entry: utf-8 name hex, flag bits, method, size
  extract ARCHIVE FOLDER  zipfile's own extraction
  corrupt ARCHIVE INDEX   flips the first data byte of entry INDEX
  zip64 ARCHIVE NAME DATAHEX   one small entry written with ZIP64 sizes, as zipfile does for a
                          stream of unknown length
  bomb ARCHIVE COUNT      one stored entry of 64 KiB zeros and COUNT directory entries that all
                          point at its data
  declare ARCHIVE SIZE    one small stored entry whose directory entry declares SIZE bytes through
                          a ZIP64 extra field
"""
import struct
import sys
import zipfile
import zlib


class RawNameInfo(zipfile.ZipInfo):
    def __init__(self, raw_name, utf8_flag, made_on_unix):
        super().__init__(raw_name.decode("latin-1"))
        self.raw_name = raw_name
        self.utf8_flag = utf8_flag
        self.create_system = 3 if made_on_unix else 0

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits | (0x800 if self.utf8_flag else 0)


def make(archive, entries):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
        for entry in entries:
            name_hex, flag, data_hex = entry.split(":")
            info = RawNameInfo(bytes.fromhex(name_hex), flag == "u", flag == "x")
            info.compress_type = zipfile.ZIP_STORED
            out.writestr(info, bytes.fromhex(data_hex))


def list_entries(archive):
    with zipfile.ZipFile(archive) as source:
        for info in source.infolist():
            print(info.filename.encode("utf-8").hex(), info.flag_bits, info.compress_type,
                  info.file_size)


def corrupt(archive, index):
    with zipfile.ZipFile(archive) as source:
        info = source.infolist()[index]
    with open(archive, "r+b") as raw:
        raw.seek(info.header_offset + 26)
        name_length = int.from_bytes(raw.read(2), "little")
        extra_length = int.from_bytes(raw.read(2), "little")
        raw.seek(info.header_offset + 30 + name_length + extra_length)
        byte = raw.read(1)[0]
        raw.seek(-1, 1)
        raw.write(bytes([byte ^ 0xFF]))


def zip64(archive, name, data):
    with zipfile.ZipFile(archive, "w") as out:
        with out.open(name, "w", force_zip64=True) as entry:
            entry.write(data)


def local_header(name, data, crc):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                       len(name), 0) + name + data


def central_entry(name, data, crc, offset, declared=None):
    extra = b""
    size = len(data)
    if declared is not None:
        extra = struct.pack("<HHQ", 1, 8, declared)
        size = 0xFFFFFFFF
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, crc, len(data), size,
                       len(name), len(extra), 0, 0, 0, 0x20, offset) + name + extra


def end_record(count, directory_size, directory_offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, directory_size, directory_offset, 0)


def raw_archive(archive, local, directory_entries):
    directory = b"".join(directory_entries)
    with open(archive, "wb") as out:
        out.write(local + directory + end_record(len(directory_entries), len(directory), len(local)))


def bomb(archive, count):
    data = bytes(65536)
    crc = zlib.crc32(data)
    names = [f"part{i:02d}.bin".encode() for i in range(count)]
    raw_archive(archive, local_header(names[0], data, crc), [central_entry(n, data, crc, 0) for n in names])


def declare(archive, size):
    data = b"small"
    crc = zlib.crc32(data)
    raw_archive(archive, local_header(b"huge.bin", data, crc), [central_entry(b"huge.bin", data, crc, 0, size)])


if __name__ == "__main__":
    command, archive = sys.argv[1], sys.argv[2]
    if command == "make":
        make(archive, sys.argv[3:])
    elif command == "list":
        list_entries(archive)
    elif command == "extract":
        zipfile.ZipFile(archive).extractall(sys.argv[3])
    elif command == "corrupt":
        corrupt(archive, int(sys.argv[3]))
    elif command == "zip64":
        zip64(archive, sys.argv[3], bytes.fromhex(sys.argv[4]))
    elif command == "bomb":
        bomb(archive, int(sys.argv[3]))
    elif command == "declare":
        declare(archive, int(sys.argv[3]))
