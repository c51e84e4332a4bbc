"""check_archive: the members of tar, tar.gz and zip archives of corpus files give the reports of
the files themselves."""

import io
import os
import subprocess
import tarfile
import zipfile

import pytest

import quillet


def same_report(member_report, file_report):
    a, b = member_report.to_dict(), file_report.to_dict()
    for d in (a, b):
        d.pop("date"), d.pop("file")
    return a == b


@pytest.fixture(scope="module")
def sample(corpus):
    return corpus[::6]  # about 70 files, damaged ones among them


@pytest.mark.parametrize("kind", ["tar", "tar.gz", "zip"])
def test_members_give_the_reports_of_the_files(tmp_path, sample, kind):
    archive = tmp_path / f"shard.{kind}"
    names = [f"{i:05d}/{os.path.basename(p)}" for i, p in enumerate(sample)]
    if kind == "zip":
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name, path in zip(names, sample):
                z.write(path, name)
            z.writestr("notes.txt", b"not checked")
    else:
        with tarfile.open(archive, "w:gz" if kind.endswith("gz") else "w") as t:
            for name, path in zip(names, sample):
                t.add(path, name)
            t.add(os.path.dirname(sample[0]), "a-folder.png", recursive=False)  # no regular file
    wanted = {n: quillet.check(p) for n, p in zip(names, sample) if n.lower().endswith(".png")}
    for source in (str(archive), archive, open(archive, "rb")):
        got = list(quillet.check_archive(source, threads=4))
        assert [name for name, _ in got] == list(wanted)
        for name, report in got:
            assert report.file == name and same_report(report, wanted[name]), name
    everything = list(quillet.check_archive(archive, pattern="*"))
    assert len(everything) == len(names) + (1 if kind == "zip" else 0)


def test_a_tar_stream_from_a_pipe_is_read_member_after_member(tmp_path, sample):
    archive = tmp_path / "shard.tar.gz"
    with tarfile.open(archive, "w:gz") as t:
        for path in sample[:10]:
            t.add(path, os.path.basename(path))
    with subprocess.Popen(["cat", str(archive)], stdout=subprocess.PIPE) as cat:
        got = list(quillet.check_archive(cat.stdout))
    assert [r.to_dict()["chunks"] for _, r in got] == [quillet.check(p).to_dict()["chunks"] for p in sample[:10]
                                                      if p.lower().endswith(".png")]


def test_a_damaged_archive_raises_after_the_members_before_the_damage(tmp_path, sample):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as t:
        for path in sample[:20]:
            t.add(path, os.path.basename(path))
    cut = tmp_path / "cut.tar.gz"
    cut.write_bytes(buf.getvalue()[: len(buf.getvalue()) // 2])
    seen = 0
    with pytest.raises((tarfile.TarError, EOFError, OSError)):
        for _ in quillet.check_archive(cut):
            seen += 1
    assert seen > 0
    with pytest.raises(TypeError):
        next(quillet.check_archive(42))
