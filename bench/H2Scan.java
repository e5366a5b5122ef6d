// The peer of the JDBC scan: reads every field of table T of an H2 database once for each
// "scan" line on standard input, and answers "seconds checksum rows" with the checksum that the
// benchmark computes (bench/rows.h).
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.Statement;
import java.time.LocalDate;

public final class H2Scan {
  private long value = 0xCBF29CE484222325L;

  private void step(long x) {
    value = (value ^ x) * 0x100000001B3L;
  }

  private void text(String s) {
    long h = s.length();
    for (int i = 0; i < s.length(); ++i) h = h * 31 + s.charAt(i);
    step(h);
  }

  public static void main(String[] args) throws Exception {
    try (Connection connection = DriverManager.getConnection(args[0], "sa", "");
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in))) {
      for (String line; (line = in.readLine()) != null; ) {
        H2Scan sum = new H2Scan();
        long rows = 0;
        long start = System.nanoTime();
        try (Statement statement = connection.createStatement();
            ResultSet result =
                statement.executeQuery("SELECT id, t1, t2, num, dt, flag FROM t")) {
          while (result.next()) {
            sum.step(result.getLong(1));
            sum.text(result.getString(2));
            sum.text(result.getString(3));
            sum.step(Math.round(result.getDouble(4) * 100));
            LocalDate day = result.getDate(5).toLocalDate();
            sum.step(day.getYear() * 10000L + day.getMonthValue() * 100L + day.getDayOfMonth());
            sum.step(result.getBoolean(6) ? 1 : 0);
            ++rows;
          }
        }
        double seconds = (System.nanoTime() - start) / 1e9;
        System.out.println(seconds + " " + Long.toUnsignedString(sum.value) + " " + rows);
        System.out.flush();
      }
    }
  }
}
