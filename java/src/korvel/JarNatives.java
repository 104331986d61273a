package korvel;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.MalformedURLException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.HexFormat;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;

/**
 * The natives korvel.jar carries, for the loader to use when none are found
 * beside the jar or on java.library.path: {@code natives/PLATFORM/} holds
 * the library, its JNI part and, when the build bundles it, the library's
 * private heap, laid out as on disk, and {@code SHA256SUMS} naming each
 * file with its SHA-256.
 *
 * <p>A JVM cannot load a library from inside a jar, so the files are
 * extracted into {@code $XDG_CACHE_HOME/korvel/HASH/} (else
 * {@code $HOME/.cache/korvel/HASH/}), HASH being the SHA-256 of the
 * listing: jars with the same natives share one folder, and different
 * natives never meet in one. Every file is checked against the listing
 * before it is loaded, whether this JVM wrote it or an earlier one did; a
 * file that does not match is written again. A file is written under a
 * temporary name in its folder and renamed into place, so no JVM ever
 * loads a half-written file, and JVMs that start together each end with
 * complete files.
 *
 * <p>The folders hold code this process will run, so they must be this
 * user's own: {@code korvel/}, {@code HASH/} and {@code HASH/korvel/} are
 * created {@code rwx------}, and an existing one is used only if it is a
 * folder (not a symbolic link) owned by this user and writable by no one
 * else; the cache folder above them must be owned by this user or root
 * and writable by no one else unless it has the sticky bit ({@code /tmp}).
 * The files are {@code rw-------}, which is what the library asks of its
 * heap beside it: a folder and a file that no one but the library file's
 * owner can write.
 */
final class JarNatives {
    /** The natives of one platform: its folder in the jar, and the files' names there and on disk. */
    record Platform(String id, String library, String jni, String heap) {
        String folder() {
            return "natives/" + id + "/";
        }

        boolean carries(String name) {
            return name.equals(library) || name.equals(jni) || name.equals(heap);
        }
    }

    /** Every platform whose natives a korvel.jar may carry, by {@link #platformId()}. */
    static final List<Platform> PLATFORMS = List.of(
            new Platform("linux-x86_64", "libkorvel.so.1", "libkorvel_jni.so", "korvel/libmimalloc.so.3"),
            new Platform("linux-aarch64", "libkorvel.so.1", "libkorvel_jni.so", "korvel/libmimalloc.so.3"));

    static final String LISTING = "SHA256SUMS";

    private static final int GROUP_OR_OTHER_WRITE = 0022;
    private static final int STICKY = 01000;
    private static final int TYPE_MASK = 0170000;
    private static final int TYPE_FOLDER = 0040000;
    private static final int TYPE_FILE = 0100000;
    private static final int TYPE_LINK = 0120000;
    private static final FileAttribute<Set<PosixFilePermission>> OWNER_ONLY =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------"));

    private JarNatives() {}

    /** A reason not to use a place: it goes to the loader's list of what was tried. */
    private static final class Refused extends Exception {
        private static final long serialVersionUID = 1L;

        Refused(Path place, String why) {
            super(place + ": " + why, null, false, false);
        }
    }

    /** One file of the listing: its name under the platform's folder and its SHA-256. */
    private record Entry(String name, byte[] sha256) {}

    /** This JVM's platform as the jar's folders name it: os-arch, e.g. linux-x86_64, windows-x86_64, linux-aarch64. */
    static String platformId() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        if (os.startsWith("windows")) {
            os = "windows";
        } else if (os.startsWith("mac")) {
            os = "macos";
        }
        if (arch.equals("amd64") || arch.equals("x86-64")) {
            arch = "x86_64";
        } else if (arch.equals("arm64")) {
            arch = "aarch64";
        }
        return os.replace(' ', '_') + "-" + arch;
    }

    /**
     * The library file of this jar's natives for this platform, extracted
     * and checked; null, the reason added to {@code tried}, when the jar
     * carries none or they cannot be used. {@code jar} names the jar in
     * messages.
     */
    static File extract(String jar, List<String> tried) {
        String id = platformId();
        Platform platform = null;
        for (Platform p : PLATFORMS) {
            if (p.id().equals(id)) {
                platform = p;
            }
        }
        byte[] listing = platform == null ? null : read(platform.folder() + LISTING);
        if (listing == null) {
            tried.add(jar + ": carries no natives for " + id);
            return null;
        }
        Path folder = null;
        try {
            List<Entry> entries = parse(platform, listing);
            Path base = cacheRoot().resolve("korvel");
            folder = base.resolve(HexFormat.of().formatHex(sha256(listing)));
            int uid = processUid();
            createCacheRoot(base.getParent(), uid);
            privateFolder(base, uid);
            privateFolder(folder, uid);
            for (Entry entry : entries) {
                Path file = folder.resolve(entry.name());
                if (!file.getParent().equals(folder)) {
                    privateFolder(file.getParent(), uid);
                }
                if (!matches(file, entry.sha256(), uid)) {
                    write(platform.folder() + entry.name(), file, entry.sha256(), uid);
                }
            }
            return folder.resolve(platform.library()).toFile();
        } catch (Refused refused) {
            tried.add(refused.getMessage() + "; korvel.jar's natives are extracted only into folders of this user's"
                    + " own that no one else can write");
            return null;
        } catch (IOException | InvalidPathException | UnsupportedOperationException error) {
            tried.add((folder != null ? folder : jar) + ": cannot extract korvel.jar's natives: " + error);
            return null;
        }
    }

    /** The jar's entry {@code name}, from the jar (or folder) this class came from, or null when it has none. */
    private static byte[] read(String name) {
        try (InputStream in = entry(name).openStream()) {
            return in.readAllBytes();
        } catch (IOException error) {
            return null;
        }
    }

    /**
     * The URL of {@code name} in the jar this class was loaded from: never
     * a file of that name in another jar on the class path, which may
     * carry other natives.
     */
    private static URL entry(String name) throws MalformedURLException {
        URL self = JarNatives.class.getResource(JarNatives.class.getSimpleName() + ".class");
        if (self == null) {
            throw new MalformedURLException("the jar of " + JarNatives.class.getName() + " is unknown");
        }
        return new URL(self, "../" + name);
    }

    /**
     * The listing's lines, {@code HEX  NAME} as sha256sum writes them, each
     * naming a different file of the platform's; the library and its JNI
     * part must be there.
     */
    private static List<Entry> parse(Platform platform, byte[] listing) throws IOException {
        List<Entry> entries = new ArrayList<>();
        Set<String> names = new HashSet<>();
        for (String line : new String(listing, StandardCharsets.UTF_8).split("\n")) {
            String name = line.indexOf("  ") == 64 ? line.substring(66) : "";
            if (!platform.carries(name) || !names.add(name)) {
                throw new IOException(platform.folder() + LISTING + " lists an unexpected line: " + line);
            }
            try {
                entries.add(new Entry(name, HexFormat.of().parseHex(line, 0, 64)));
            } catch (IllegalArgumentException error) {
                throw new IOException(platform.folder() + LISTING + " lists an unexpected line: " + line, error);
            }
        }
        for (String needed : new String[] {platform.library(), platform.jni()}) {
            if (!names.contains(needed)) {
                throw new IOException(platform.folder() + LISTING + " does not list " + needed);
            }
        }
        return entries;
    }

    /** $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache, else user.home's .cache. */
    static Path cacheRoot() {
        String cache = System.getenv("XDG_CACHE_HOME");
        if (cache != null && cache.startsWith("/")) {
            return Path.of(cache);
        }
        String home = System.getenv("HOME");
        return Path.of(home != null && home.startsWith("/") ? home : System.getProperty("user.home"), ".cache");
    }

    /** The effective user id of this process, from /proc/self/status. */
    private static int processUid() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"), StandardCharsets.UTF_8)) {
            if (line.startsWith("Uid:")) {
                return Integer.parseInt(line.trim().split("\\s+")[2]);
            }
        }
        throw new IOException("/proc/self/status has no Uid line");
    }

    /**
     * The cache folder itself, created rwx------ when missing: whoever can
     * write it can replace korvel's folder in it, so that must be this
     * user or root, unless its sticky bit keeps others from renaming
     * what they do not own.
     */
    private static void createCacheRoot(Path root, int uid) throws IOException, Refused {
        Files.createDirectories(root, OWNER_ONLY);
        Map<String, Object> a = Files.readAttributes(root, "unix:mode,uid");
        int mode = (Integer) a.get("mode");
        int owner = (Integer) a.get("uid");
        if ((mode & TYPE_MASK) != TYPE_FOLDER) {
            throw new Refused(root, "not a folder");
        }
        if (owner != uid && owner != 0) {
            throw new Refused(root, "owned by user id " + owner + ", not by this user (" + uid + ") or root");
        }
        if ((mode & GROUP_OR_OTHER_WRITE) != 0 && (mode & STICKY) == 0) {
            throw new Refused(root, "writable by group or others (mode " + octal(mode) + ") without the sticky bit");
        }
    }

    /** {@code folder}, created rwx------ when missing; an existing one must be this user's own folder, writable by no one else. */
    private static void privateFolder(Path folder, int uid) throws IOException, Refused {
        try {
            Files.createDirectory(folder, OWNER_ONLY);
        } catch (FileAlreadyExistsException existing) {
            // Made earlier, or by another JVM just now: checked below like any other.
        }
        Map<String, Object> a = Files.readAttributes(folder, "unix:mode,uid", LinkOption.NOFOLLOW_LINKS);
        int mode = (Integer) a.get("mode");
        int owner = (Integer) a.get("uid");
        if ((mode & TYPE_MASK) == TYPE_LINK) {
            throw new Refused(folder, "a symbolic link, not a folder");
        }
        if ((mode & TYPE_MASK) != TYPE_FOLDER) {
            throw new Refused(folder, "not a folder");
        }
        if (owner != uid) {
            throw new Refused(folder, "owned by user id " + owner + ", not by this user (" + uid + ")");
        }
        if ((mode & GROUP_OR_OTHER_WRITE) != 0) {
            throw new Refused(folder, "writable by group or others (mode " + octal(mode) + ")");
        }
    }

    /** Whether {@code file} is a regular file of this user's, writable by no one else, with the SHA-256 {@code sha256}. */
    private static boolean matches(Path file, byte[] sha256, int uid) throws IOException {
        Map<String, Object> a;
        try {
            a = Files.readAttributes(file, "unix:mode,uid", LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException missing) {
            return false;
        }
        int mode = (Integer) a.get("mode");
        if ((mode & TYPE_MASK) != TYPE_FILE || (Integer) a.get("uid") != uid || (mode & GROUP_OR_OTHER_WRITE) != 0) {
            return false;
        }
        MessageDigest digest = sha256();
        try (InputStream in = Files.newInputStream(file, LinkOption.NOFOLLOW_LINKS)) {
            byte[] buffer = new byte[65536];
            for (int n; (n = in.read(buffer)) > 0; ) {
                digest.update(buffer, 0, n);
            }
        }
        return MessageDigest.isEqual(digest.digest(), sha256);
    }

    /**
     * Writes the jar's entry {@code name} to {@code file}: into a new
     * rw------- file beside it, checked against {@code sha256}, then given
     * the name {@code file}, so that the name only ever stands for a
     * complete, checked file. A good file another JVM put there meanwhile
     * is kept (a JVM may have loaded it); anything else there is replaced.
     */
    private static void write(String name, Path file, byte[] sha256, int uid) throws IOException {
        Path temporary = Files.createTempFile(file.getParent(), "." + file.getFileName() + ".", ".part");
        try {
            MessageDigest digest = sha256();
            try (InputStream in = entry(name).openStream();
                    OutputStream out = Files.newOutputStream(temporary, StandardOpenOption.WRITE)) {
                byte[] buffer = new byte[65536];
                for (int n; (n = in.read(buffer)) > 0; ) {
                    digest.update(buffer, 0, n);
                    out.write(buffer, 0, n);
                }
            }
            if (!MessageDigest.isEqual(digest.digest(), sha256)) {
                throw new IOException("the jar's " + name + " does not match its SHA-256 in " + LISTING);
            }
            publish(temporary, file, sha256, uid);
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    /**
     * Gives the complete file {@code temporary} the name {@code file}: a
     * hard link when the name is free (which fails if another JVM took it
     * first), else, unless what is there is good, a rename over it.
     */
    private static void publish(Path temporary, Path file, byte[] sha256, int uid) throws IOException {
        try {
            Files.createLink(file, temporary);
            return;
        } catch (FileAlreadyExistsException taken) {
            if (matches(file, sha256, uid)) {
                return;
            }
        } catch (IOException | UnsupportedOperationException noHardLinks) {
            // A file system without hard links: the rename alone.
        }
        Files.move(temporary, file, StandardCopyOption.ATOMIC_MOVE);
    }

    private static MessageDigest sha256() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException error) {
            throw new IllegalStateException("every JVM has SHA-256", error);
        }
    }

    private static byte[] sha256(byte[] bytes) {
        return sha256().digest(bytes);
    }

    private static String octal(int mode) {
        return String.format("%04o", mode & 07777);
    }
}
