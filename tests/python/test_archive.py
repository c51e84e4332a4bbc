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


def test_members_above_the_memory_limit_are_checked_from_a_copy_that_goes(tmp_path, sample, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path / "spill"))
    (tmp_path / "spill").mkdir()
    import tempfile
    monkeypatch.setattr(tempfile, "tempdir", None)
    for kind in ("tar", "zip"):
        archive = tmp_path / f"big.{kind}"
        if kind == "zip":
            with zipfile.ZipFile(archive, "w") as z:
                for path in sample:
                    z.write(path, os.path.basename(path))
        else:
            with tarfile.open(archive, "w") as t:
                for path in sample:
                    t.add(path, os.path.basename(path))
        wanted = [quillet.check(p) for p in sample if p.lower().endswith(".png")]
        got = list(quillet.check_archive(archive, max_in_memory=1000, threads=2))
        assert len(got) == len(wanted)
        for (name, report), want in zip(got, wanted):
            assert name == os.path.basename(want.file) and same_report(report, want), name
        assert os.listdir(tmp_path / "spill") == []
        # Left half way, the copies in flight go too.
        it = quillet.check_archive(archive, max_in_memory=1000, threads=2)
        next(it)
        it.close()
        assert os.listdir(tmp_path / "spill") == []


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
