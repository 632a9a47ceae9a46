#!/usr/bin/env python3
"""Dates an MSI's summary stream (created, last saved) to a given time, which
wixl sets to the time it runs and msibuild cannot set. Through libmsi, the
library wixl writes with (Debian's gir1.2-libmsi-1.0 and python3-gi).

Usage: SetMsiDates.py PACKAGE.msi SECONDS-SINCE-1970
"""

import sys

import gi

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

# A FILETIME counts 100 ns from 1601-01-01 (UTC).
EPOCH_1601 = 11644473600


def main():
    path, seconds = sys.argv[1], int(sys.argv[2])
    filetime = (seconds + EPOCH_1601) * 10_000_000
    database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
    summary = Libmsi.SummaryInfo.new(database, 2**31 - 1)
    summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    summary.persist()
    database.commit()


if __name__ == "__main__":
    main()
