"""The build backend that makes `pip install .` and `pipx install .` work (PEP 517).

It builds the `vestigo` executable with CMake in Release and packs it into a wheel as a
script, so that installing the wheel puts `vestigo` on the environment's PATH. It needs
only Python's standard library, so building needs nothing from a package index; the
machine needs what a CMake build of vestigo needs (scripts/ensure-deps installs it on
Debian).

Settings (pip install . --config-settings KEY=VALUE):
  build-dir    the CMake build folder, relative to the source tree (default build/wheel);
               a second install reuses it.
  portable     "true": link the C++ runtime and ICU in statically, so that the executable
               loads only the C library (about 36 MB instead of 2.3 MB); default "false".
  cmake-args   extra arguments for the CMake configure step, separated by spaces.
"""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import zipfile

NAME = "vestigo"
SUMMARY = "Find and fix dead Python code across a whole folder (cross-file)."
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*vestigo\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


def _metadata():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {_version()}\n"
        f"Summary: {SUMMARY}\n"
        "Requires-Python: >=3.8\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + readme
    )


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _setting(config_settings, key, default):
    value = (config_settings or {}).get(key, default)
    if isinstance(value, list):  # given more than once
        value = " ".join(value)
    return value


def _build_executable(config_settings):
    build_dir = os.path.join(SOURCE, _setting(config_settings, "build-dir", os.path.join("build", "wheel")))
    configure = [
        "cmake", "-S", SOURCE, "-B", build_dir,
        "-DCMAKE_BUILD_TYPE=Release", "-DVESTIGO_BUILD_TESTS=OFF",
        # Always given, so that a reused build folder does not keep an earlier choice.
        "-DVESTIGO_PORTABLE_RUNTIME=" + ("ON" if _setting(config_settings, "portable", "false") == "true" else "OFF"),
    ]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure += ["-G", "Ninja"]
    configure += _setting(config_settings, "cmake-args", "").split()
    # Progress goes to standard error: pip shows it with -v, and keeps it out of the way else.
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build_dir, "--target", NAME], check=True, stdout=sys.stderr)
    return os.path.join(build_dir, "src", NAME)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}\n"


def _add(archive, records, path, data, mode=0o644):
    info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
    info.external_attr = (0o100000 | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)
    records.append(_record_line(path, data))


# PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = f"{NAME}-{_version()}.dist-info"
    os.makedirs(os.path.join(metadata_directory, dist_info), exist_ok=True)
    with open(os.path.join(metadata_directory, dist_info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    executable = _build_executable(config_settings)
    version = _version()
    tag = f"py3-none-{_platform_tag()}"
    wheel_name = f"{NAME}-{version}-{tag}.whl"
    dist_info = f"{NAME}-{version}.dist-info"
    with open(executable, "rb") as f:
        binary = f.read()
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w") as archive:
        # A script of the wheel's data goes to the environment's bin folder as it is.
        _add(archive, records, f"{NAME}-{version}.data/scripts/{NAME}", binary, 0o755)
        _add(archive, records, f"{dist_info}/METADATA", _metadata().encode())
        wheel = f"Wheel-Version: 1.0\nGenerator: {NAME}-build\nRoot-Is-Purelib: false\nTag: {tag}\n"
        _add(archive, records, f"{dist_info}/WHEEL", wheel.encode())
        record_path = f"{dist_info}/RECORD"
        records.append(f"{record_path},,\n")
        info = zipfile.ZipInfo(record_path, date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = 0o100644 << 16
        archive.writestr(info, "".join(records))
    return wheel_name


def _source_files():
    """The files of the source tree: git's list when it is a checkout, else every file
    outside build folders."""
    try:
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True, capture_output=True).stdout
        return sorted(p for p in listed.decode().split("\0") if p and os.path.isfile(os.path.join(SOURCE, p)))
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(SOURCE):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
            files += [os.path.relpath(os.path.join(folder, n), SOURCE) for n in names]
        return sorted(files)


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for path in _source_files():
            archive.add(os.path.join(SOURCE, path), arcname=f"{base}/{path}", recursive=False)
        pkg_info = _metadata().encode()
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(pkg_info)
        info.mode = 0o644
        archive.addfile(info, io.BytesIO(pkg_info))
    return name
