package korvel.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;
import java.util.zip.ZipFile;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A korvel.jar with nothing beside it and no setting: it extracts its own
 * natives into the user's cache folder, checked, and loads them, its heap
 * the extracted copy; reuses them; writes again whatever was damaged;
 * refuses a cache folder others could write; and JVMs starting together
 * all succeed. Each case runs fresh JVMs on a copy of the jar, with an
 * empty java.library.path and a cache folder of its own.
 */
class JarNativesTest {
    static final String PLATFORM = "natives/linux-x86_64/";
    static final String LIBRARY = "libkorvel.so.1";
    static final String JNI = "libkorvel_jni.so";
    static final String HEAP = "korvel/libmimalloc.so.3";
    /** The jar's listing: each native's name and SHA-256, as sha256sum writes them. */
    static final byte[] LISTING = jarEntry(PLATFORM + "SHA256SUMS");
    static final Map<String, String> SHA256 = parse(LISTING);
    /** The extracted natives' folder under korvel/: the listing's own SHA-256. */
    static final String FOLDER = hex(LISTING);

    static byte[] jarEntry(String name) {
        try (ZipFile jar = new ZipFile(LoadingTest.JAR.toFile())) {
            return jar.getInputStream(jar.getEntry(name)).readAllBytes();
        } catch (IOException error) {
            throw new UncheckedIOException(error);
        }
    }

    static Map<String, String> parse(byte[] listing) {
        Map<String, String> sums = new LinkedHashMap<>();
        for (String line : new String(listing, StandardCharsets.UTF_8).split("\n")) {
            sums.put(line.substring(66), line.substring(0, 64));
        }
        return sums;
    }

    static String hex(byte[] bytes) {
        try {
            return HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(bytes));
        } catch (java.security.NoSuchAlgorithmException error) {
            throw new AssertionError(error);
        }
    }

    static boolean heapBundled() {
        return SHA256.containsKey(HEAP);
    }

    static Path natives(Path cache) {
        return cache.resolve("korvel").resolve(FOLDER);
    }

    static int uid(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    static String mode(Path path) throws IOException {
        return PosixFilePermissions.toString(Files.getPosixFilePermissions(path, LinkOption.NOFOLLOW_LINKS));
    }

    /** A fresh JVM on root/app/korvel.jar (copied there first) with {@code environment}. */
    static Fixtures.Run runAlone(Path root, Map<String, String> environment) throws Exception {
        return Fixtures.finish(startAlone(root, environment, List.of()));
    }

    static Process startAlone(Path root, Map<String, String> environment, List<String> args) throws Exception {
        Path app = root.resolve("app");
        if (!Files.exists(app)) LoadingTest.jarFolder(root, "app", false);
        return LoadingTest.start(LoadingTest.Probe.class, args, app, root, environment);
    }

    /**
     * The run meshed through the natives extracted under {@code cache},
     * with the extracted heap as its only heap (mapped as korvel's sealed
     * copy of it, named for its SHA-256: a copy that failed korvel's checks
     * would leave the system's libmimalloc mapped instead, or none), and
     * those are exactly the jar's files, private to this user: folders
     * rwx------, files rw-------, nothing else there.
     */
    static void assertRanFromCache(Fixtures.Run run, Path cache) throws IOException {
        assertEquals(0, run.exit, run.output);
        assertTrue(run.output.contains("records 36"), run.output);
        Path folder = natives(cache).toRealPath();
        assertEquals(folder.resolve(LIBRARY), LoadingTest.mapped(run));
        if (heapBundled()) {
            assertEquals(List.of("heap /memfd:korvel-heap-" + SHA256.get(HEAP) + " (deleted)"),
                    run.output.lines().filter(l -> l.startsWith("heap ")).toList(), "the heaps mapped:\n" + run.output);
        }
        assertExtracted(cache);
    }

    static void assertExtracted(Path cache) throws IOException {
        Path folder = natives(cache);
        int uid = uid(cache);
        List<Path> folders = new ArrayList<>(List.of(cache.resolve("korvel"), folder));
        if (heapBundled()) folders.add(folder.resolve("korvel"));
        for (Path f : folders) {
            assertTrue(Files.isDirectory(f, LinkOption.NOFOLLOW_LINKS), f + " is a folder");
            assertEquals("rwx------", mode(f), f.toString());
            assertEquals(uid, uid(f), f.toString());
        }
        for (Map.Entry<String, String> native_ : SHA256.entrySet()) {
            Path file = folder.resolve(native_.getKey());
            assertTrue(Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS), file + " is a regular file");
            assertEquals("rw-------", mode(file), file.toString());
            assertEquals(uid, uid(file), file.toString());
            assertEquals(native_.getValue(), hex(Files.readAllBytes(file)), file + "'s SHA-256");
        }
        Set<String> expected = new TreeSet<>(SHA256.keySet());
        if (heapBundled()) expected.add("korvel");
        try (Stream<Path> all = Files.walk(folder)) {
            assertEquals(expected, all.filter(p -> !p.equals(folder)).map(p -> folder.relativize(p).toString())
                    .collect(TreeSet::new, Set::add, Set::addAll), "the files in " + folder);
        }
    }

    /** Where each variable puts the cache: XDG_CACHE_HOME when absolute, else $HOME/.cache. */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"XDG_CACHE_HOME", "HOME alone", "a relative XDG_CACHE_HOME"})
    void theJarAloneExtractsItsNativesIntoTheUsersCacheAndMapsItsHeap(String where, @TempDir Path root)
            throws Exception {
        Path home = Files.createDirectories(root.resolve("home"));
        Map<String, String> environment = new HashMap<>(Map.of("HOME", home.toString()));
        Path cache;
        switch (where) {
            case "XDG_CACHE_HOME":
                cache = root.resolve("new/cache");  // neither folder exists yet
                environment.put("XDG_CACHE_HOME", cache.toString());
                break;
            case "HOME alone":
                cache = home.resolve(".cache");
                environment.put("XDG_CACHE_HOME", null);
                break;
            default:
                cache = home.resolve(".cache");
                environment.put("XDG_CACHE_HOME", "relative/cache");
                break;
        }
        assertRanFromCache(runAlone(root, environment), cache);
        assertEquals("rwx------", mode(cache), "a cache folder korvel created");
    }

    @Test
    void aSecondRunReusesTheExtractionWithoutWritingIt(@TempDir Path root) throws Exception {
        Path cache = root.resolve("cache");
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
        Map<String, List<Object>> before = identities(natives(cache));
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
        assertEquals(before, identities(natives(cache)), "inode and modification time of each file");
    }

    static Map<String, List<Object>> identities(Path folder) throws IOException {
        Map<String, List<Object>> identities = new HashMap<>();
        for (String name : SHA256.keySet()) {
            BasicFileAttributes a = Files.readAttributes(folder.resolve(name), BasicFileAttributes.class);
            identities.put(name, List.of(a.fileKey(), a.lastModifiedTime()));
        }
        return identities;
    }

    static Stream<Arguments> damage() {
        List<Arguments> cases = new ArrayList<>();
        for (String name : List.of(LIBRARY, JNI, HEAP)) cases.add(Arguments.of(name, "a byte changed"));
        cases.add(Arguments.of(LIBRARY, "cut in half"));
        cases.add(Arguments.of(JNI, "removed"));
        cases.add(Arguments.of(HEAP, "made group-writable"));
        cases.add(Arguments.of(LIBRARY, "a symbolic link to a good copy"));
        return cases.stream();
    }

    /** Whatever happened to an extracted file, the next run writes it again, whole, and loads it. */
    @ParameterizedTest(name = "{0}, {1}")
    @MethodSource("damage")
    void aDamagedExtractedFileIsWrittenAgain(String name, String damage, @TempDir Path root) throws Exception {
        assumeTrue(SHA256.containsKey(name), name + " is not bundled");
        Path cache = root.resolve("cache");
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
        Path file = natives(cache).resolve(name);
        byte[] good = Files.readAllBytes(file);
        switch (damage) {
            case "a byte changed": {
                byte[] bad = good.clone();
                bad[bad.length / 2] ^= 1;
                Files.write(file, bad);
                break;
            }
            case "cut in half":
                Files.write(file, java.util.Arrays.copyOf(good, good.length / 2));
                break;
            case "removed":
                Files.delete(file);
                break;
            case "made group-writable":
                Files.setPosixFilePermissions(file, PosixFilePermissions.fromString("rw--w----"));
                break;
            default: {
                Path copy = Files.write(root.resolve("copy"), good);
                Files.delete(file);
                Files.createSymbolicLink(file, copy);
                break;
            }
        }
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
    }

    /** A cache folder that another user could write, and what the error must say of it. */
    static Stream<Arguments> refusedFolders() {
        return Stream.of(
                Arguments.of("korvel/ writable by others", "korvel", "rwxrwxrwx",
                        "korvel: writable by group or others (mode 0777)"),
                Arguments.of("the natives' folder writable by its group", "korvel/" + FOLDER, "rwxrwx---",
                        FOLDER + ": writable by group or others (mode 0770)"),
                Arguments.of("the heap's folder writable by others", "korvel/" + FOLDER + "/korvel", "rwx---rwx",
                        FOLDER + "/korvel: writable by group or others (mode 0707)"),
                Arguments.of("korvel/ a symbolic link", "korvel", "link",
                        "korvel: a symbolic link, not a folder"),
                Arguments.of("the cache folder writable by others, without the sticky bit", "", "rwxrwxrwx",
                        "cache: writable by group or others (mode 0777) without the sticky bit"),
                Arguments.of("korvel/ owned by another user", "korvel", "owner",
                        "korvel: owned by user id 65534, not by this user"));
    }

    /**
     * Set up after a first extraction (so that every folder exists): the
     * run refuses to load from the folder, saying which and why, and lists
     * every other place it tried.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("refusedFolders")
    void aCacheFolderOthersCouldWriteIsRefused(String what, String relative, String change, String message,
            @TempDir Path root) throws Exception {
        assumeTrue(heapBundled() || !relative.endsWith("/korvel"), "no heap folder without a bundled heap");
        Path cache = root.resolve("cache");
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
        Path folder = cache.resolve(relative);
        switch (change) {
            case "link": {
                Path elsewhere = root.resolve("elsewhere");
                Files.move(folder, elsewhere);
                Files.createSymbolicLink(folder, elsewhere);
                break;
            }
            case "owner":
                assumeTrue(uid(root) == 0, "only root can give a folder to another user");
                Files.setAttribute(folder, "unix:uid", 65534);
                break;
            default:
                Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString(change));
                break;
        }
        Map<String, List<Object>> before = identities(natives(cache.toRealPath()));
        Fixtures.Run run = runAlone(root, LoadingTest.cacheIn(root));
        assertEquals(3, run.exit, run.output);
        for (String expected : new String[] {message, "extracted only into folders of this user's own",
                root.resolve("app/libkorvel.so.1").toString(), root.resolve("nothing-here/libkorvel.so.1").toString()}) {
            assertTrue(run.output.contains(expected), "missing '" + expected + "' in:\n" + run.output);
        }
        assertEquals(before, identities(natives(cache.toRealPath())), "files written in a refused folder");
    }

    /** Like /tmp: others may write it, but the sticky bit keeps them from moving korvel's folder. */
    @Test
    void aCacheFolderWithTheStickyBitIsUsed(@TempDir Path root) throws Exception {
        Path cache = Files.createDirectories(root.resolve("cache"));
        Files.setAttribute(cache, "unix:mode", 01777);
        assertRanFromCache(runAlone(root, LoadingTest.cacheIn(root)), cache);
    }

    /**
     * JVMs that start at the same moment on an empty cache folder, each told
     * to load korvel when a file appears: every one meshes through complete
     * natives, and no temporary file is left behind.
     */
    @Test
    void jvmsStartingTogetherOnAnEmptyCacheAllSucceed(@TempDir Path root) throws Exception {
        for (int round = 0; round < 3; ++round) {
            Path go = root.resolve("go" + round);
            Map<String, String> environment = Map.of("XDG_CACHE_HOME", root.resolve("cache" + round).toString());
            List<Process> jvms = new ArrayList<>();
            for (int i = 0; i < 6; ++i) jvms.add(startAlone(root, environment, List.of(go.toString())));
            for (Process jvm : jvms) assertEquals("ready", firstLine(jvm.getInputStream()));
            Files.createFile(go);
            for (Process jvm : jvms) assertRanFromCache(Fixtures.finish(jvm), root.resolve("cache" + round));
        }
    }

    /** The first line a child prints, read byte by byte so that nothing after it is taken from the stream. */
    static String firstLine(InputStream in) throws IOException {
        StringBuilder line = new StringBuilder();
        for (int c; (c = in.read()) >= 0 && c != '\n'; ) line.append((char) c);
        return line.toString();
    }
}
