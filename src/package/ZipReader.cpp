// ZIP reader: see ZipReader.h
